#include "win/window_manager.hpp"

#include "os/window_control.hpp"
#include "state/flags.hpp"
#include "tests/rig/rig.hpp"
#include "win/target_finder.hpp"

namespace velka::win {
namespace {

using enum HelperPreference;

TEST(WindowConfig, UnusableSettingsKeepTheBuiltInValuesButListsMayBeEmptied) {
    const Json settings = parse_json(R"({
        "全局设置": {"子窗口查找方式": "内置", "子窗口激活方式": 1, "加速窗口速度倍率": "30"},
        "主窗口配置": {"主窗口标题列表": []},
        "排除窗口配置": {"排除窗口标题": "AutoCAD"},
        "特殊窗口配置": {"特殊窗口标题": ["打开", 5, null]},
        "Capslock窗口配置": ["Capslock窗口标题"],
        "速度窗口配置": {"速度窗口标题": []}})")
                              .value();
    const WindowManagerConfig built_in;
    const auto config = load_window_manager_config(settings);
    EXPECT_EQ(config.find_mode, OwnFirst);
    EXPECT_EQ(config.activation_mode, HelperFirst);
    EXPECT_EQ(config.main_titles, built_in.main_titles);
    EXPECT_EQ(config.exclude_titles, Keywords{});
    EXPECT_EQ(config.special_titles, Keywords{"打开"});
    EXPECT_EQ(config.capslock_titles, built_in.capslock_titles);
    EXPECT_EQ(config.speed_titles, Keywords{});

    const auto speed = load_speed_window_config(settings);
    EXPECT_EQ(speed.titles, built_in.speed_titles);
    EXPECT_EQ(speed.factor, 20.0);
    EXPECT_EQ(load_speed_window_config({{"全局设置", {{"加速窗口速度倍率", 30}}}}).factor, 30.0);
    EXPECT_EQ(load_window_manager_config(Json::array()).exclude_titles, built_in.exclude_titles);
}

TEST(Placement, IsRightOfTheCursorWhereThereIsRoom) {
    const auto place = [](LONG cursor_x, SIZE window) {
        const POINT point = os::position_right_of_cursor({cursor_x, 0}, window, {1920, 1080});
        return std::pair<int, int>(point.x, point.y);
    };
    EXPECT_EQ(place(100, {400, 400}), std::pair(400, 340));
    EXPECT_EQ(place(1500, {400, 600}), std::pair(1020, 240));
    EXPECT_EQ(place(1220, {400, 1200}), std::pair(1520, -130));
}

TEST(TargetFinder, PrefersTheEnginesWindowThenTheLastThenSearches) {
    TargetFinder finder;
    const auto impostor = rig::Target::bystander("Velka设计拆单软件");
    EXPECT_EQ(finder.find_target_window(nullptr), nullptr);

    const rig::Target target;
    HWND dialog = target.open_dialog("Velka 助手");
    EXPECT_EQ(finder.find_target_window(nullptr), target.window());
    EXPECT_EQ(finder.find_target_window(dialog), dialog);
    EXPECT_EQ(finder.find_target_window(nullptr), dialog);
    target.close_dialog("Velka 助手");
    EXPECT_EQ(finder.find_target_window(dialog), target.window());
}

class Manager : public testing::Test {
protected:
    Manager() { manager.set_target(target.window()); }

    void use(HelperPreference mode) {
        manager.update_config({.find_mode = mode, .activation_mode = mode});
    }

    WindowClasses classify() {
        manager.classify_windows();
        return manager.window_classes_snapshot();
    }

    rig::Target target;
    WindowManager manager{{}, rig::shipped_file("")};
};

TEST_F(Manager, OwnCodeClassifiesEveryWindow) {
    use(OwnFirst);
    HWND attributes = target.open_dialog("板件属性");
    HWND add_panel = target.open_dialog("添加板件");
    target.open_dialog("AutoCAD 2020");
    HWND plain = target.open_dialog("关于");
    HWND save = target.open_dialog("另存为");
    const auto other = rig::Target::bystander("订单信息");

    state::EXCLUDE_WINDOWS_CHANGED = false;
    const auto classes = classify();
    EXPECT_EQ(classes.main, (WindowList{save, plain, add_panel, attributes}));
    EXPECT_EQ(classes.special, WindowList{add_panel});
    EXPECT_EQ(classes.exclude, WindowList{save});
    EXPECT_EQ(classes.capslock, WindowList{attributes});
    EXPECT_EQ(classes.stable, WindowList{});
    EXPECT_TRUE(state::EXCLUDE_WINDOWS_CHANGED.exchange(false));
    classify();
    EXPECT_FALSE(state::EXCLUDE_WINDOWS_CHANGED);

    EXPECT_TRUE(manager.attribute_window_exists());
    target.close_dialog("板件属性");
    EXPECT_FALSE(manager.attribute_window_exists());
    manager.clear_target();
    EXPECT_EQ(manager.window_classes_snapshot().main, WindowList{});
    EXPECT_EQ(manager.find_child_window_foreground_first(), nullptr);

    // The save dialog that stayed open is not new to a rebinding.
    manager.set_target(target.window());
    EXPECT_EQ(classify().exclude, WindowList{save});
    EXPECT_FALSE(state::EXCLUDE_WINDOWS_CHANGED);
}

TEST_F(Manager, WinseekClassifiesOneWindowAndTheStableOneIsRemembered) {
    HWND attributes = target.open_dialog("板件属性");
    EXPECT_EQ(classify().capslock, WindowList{attributes});

    HWND open = target.open_dialog("打开");
    const auto classes = classify();
    EXPECT_EQ(classes.main, WindowList{open});
    EXPECT_EQ(classes.exclude, WindowList{open});
    EXPECT_TRUE(manager.is_stable_window(attributes));

    HWND door = target.open_dialog("门");
    EXPECT_EQ(classify().stable, WindowList{door});
}

TEST_F(Manager, AMissingWinseekLeavesAllToOwnCode) {
    WindowManager alone({}, "C:/nowhere");
    alone.set_target(target.window());
    target.open_dialog("门");
    target.open_dialog("抽屉");
    alone.classify_windows();
    EXPECT_EQ(alone.window_classes_snapshot().main.size(), 2U);
}

class ManagerInMode : public Manager, public testing::WithParamInterface<HelperPreference> {
protected:
    ManagerInMode() { use(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(Either, ManagerInMode, testing::Values(HelperFirst, OwnFirst));

TEST_P(ManagerInMode, FindsTheChildWindowThatInputShouldGoTo) {
    const auto child = [&] { return manager.find_child_window_foreground_first(); };
    EXPECT_EQ(child(), nullptr);
    HWND door = target.open_dialog("门");
    target.open_dialog("系统设置");
    EXPECT_EQ(child(), door) << "searched for, past an excluded title";

    HWND drawer = target.open_dialog("抽屉");
    EXPECT_EQ(child(), drawer) << "in front";
    target.close_dialog("抽屉");
    classify();
    EXPECT_EQ(child(), door) << "listed, the cached one being gone";

    target.ask("minimise", "门");
    target.open_dialog("另存为");
    classify();
    EXPECT_EQ(child(), nullptr);
}

TEST_P(ManagerInMode, ActivatesRestoresAndPlaces) {
    HWND dialog = target.open_dialog("门");
    const auto other = rig::Target::bystander();
    const auto before = unix_time_ms();
    manager.activate_with_fallback(target.window());
    EXPECT_BECOMES(GetForegroundWindow(), target.window());
    EXPECT_GE(state::SELF_ACTIVATION_UNTIL_MS, before + 550);

    target.ask("minimise", "门");
    manager.activate_with_fallback(dialog);
    EXPECT_BECOMES(GetForegroundWindow(), dialog);
    EXPECT_FALSE(IsIconic(dialog));

    SetCursorPos(100, 100);
    manager.place_window_right_of_cursor(dialog);
    EXPECT_EQ(os::window_rect(dialog)->left, 400);

    target.close_dialog("门");
    state::SELF_ACTIVATION_UNTIL_MS = 0;
    manager.activate_with_fallback(dialog);
    EXPECT_EQ(state::SELF_ACTIVATION_UNTIL_MS, 0U);
}

}  // namespace
}  // namespace velka::win
