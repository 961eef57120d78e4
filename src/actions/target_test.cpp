// Steps, menu clicks and batches, as the stand-in target receives them.

#include <gmock/gmock.h>

#include "actions/action_file.hpp"
#include "actions/attribute_batch.hpp"
#include "actions/saved_action.hpp"
#include "config/coordinates.hpp"
#include "state/flags.hpp"
#include "tests/rig/rig.hpp"

namespace velka::actions {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class OnTarget : public testing::Test {
protected:
    void SetUp() override {
        context_->window_manager().set_target(target_.window());
        // Where the input may land, as the engine has it.
        state::TARGET_HWND = target_.window();
        // A known starting place for the pointer, so that a test can tell whether a run has put it
        // back.
        rig::play(target_.pointer_to({500, 500}));
    }

    // However a run has ended, the operator gets the desk back.
    void TearDown() override {
        // This handle is global to the process, so it must not outlive the window that this test
        // owned.
        state::TARGET_HWND = nullptr;
        // A run that leaves the physical mouse blocked, or a key held down, fails its test here
        // even if everything else was as expected.
        EXPECT_FALSE(state::MOUSE_BLOCK_ACTIVE);
        EXPECT_BECOMES(rig::held_keys(), "");
    }

    // Replaces the whole profile, so names from an earlier capture are gone and only those given
    // here can be clicked.
    void capture(decltype(config::CoordinateProfile::coordinates) coordinates) {
        context_->replace_coordinates({.coordinates = std::move(coordinates)});
    }

    RunReport run(std::string_view steps) {
        return execute_steps(engine_, parse_json(steps).value());
    }

    // Written in the form that `pointer_to` returns, so the two can be compared as text.
    static std::string cursor() {
        const POINT point = win::cursor_pos();
        return fmt::format("@{},{}", point.x, point.y);
    }

    // With the keypad's keys named, and without Num Lock, which only the first to type presses.
    [[nodiscard]] std::string received() const {
        // The trailing space goes with the key's name, or the keys after it would be set off by
        // two spaces.
        auto text = replace_all(target_.received(), rig::key_name(VK_NUMLOCK) + " ", "");
        int key = VK_NUMPAD0;
        // The faces stand in the order of the virtual key codes from VK_NUMPAD0 to VK_DIVIDE, so
        // moving one renames the others. The point, for example, is the fifteenth: VK_NUMPAD0 + 14
        // is VK_DECIMAL, which becomes "Num.".
        for (const char face : std::string_view("0123456789*+,-./")) {
            text = replace_all(text, rig::key_name(key++), fmt::format("Num{}", face));
        }
        return text;
    }

    // Posted clicks carry no tag of their own, so they are counted by their place.
    [[nodiscard]] auto clicks_at(LONG x) const {
        // Only the press counts, or each click would be counted twice. The y is ignored, so points
        // to be told apart need different x.
        return std::ranges::count_if(target_.events(), [x](const rig::InputEvent& event) {
            return event.key == "Left" && event.down && event.point.x == x;
        });
    }

    // The order of these members matters: the engine is built from the context, and the target,
    // declared first, is destroyed last.
    rig::Target target_;
    std::shared_ptr<ActionContext> context_ = std::make_shared<ActionContext>(
        std::make_shared<win::InputDriver>(),
        std::make_shared<win::WindowManager>(
            win::WindowManagerConfig{.find_mode = win::HelperPreference::OwnFirst}, ""),
        nullptr, config::CoordinateProfile());
    ActionEngine engine_{context_};
};

TEST_F(OnTarget, PointerSteps) {
    // The delay counts as a success but leaves no trace in the input, hence four successes and
    // three gestures. The ctrl_click names another title than its neighbours and is still expected
    // in the same target.
    const auto report = run(R"([
        {"type": "click", "x": 10, "y": 20, "window_title": "主窗口"},
        {"type": "delay", "seconds": 0.01},
        {"type": "ctrl_click", "x": 30, "y": 40, "window_title": "Velka 另一个订单"},
        {"type": "drag", "start_x": 50, "start_y": 60, "end_x": 70, "end_y": 80,
         "window_title": "主窗口"}])");
    EXPECT_EQ(report.succeeded, 4);
    EXPECT_BECOMES(received(), "Left(10,20) Ctrl+Left(30,40) Left(50,60) to(70,80)");
    // Clicks and drags must not leave the pointer where they ended.
    EXPECT_EQ(cursor(), target_.pointer_to({500, 500}));
}

// The cases share one edit field and one clipboard, and each starts from what the one before left
// behind, so they can't be reordered or run singly.
TEST_F(OnTarget, TypingSteps) {
    struct Case {
        Json step;
        std::string_view keys;
        std::string_view text;
    };
    // Digits, the point and the minus arrive as keypad keys, other text by way of the clipboard.
    // The field goes from "1.5" to "-1.5" with a minus at Home, then to "-1.5门" with a paste at
    // End. An unknown input_type replaces everything. Backspace leaves "衣", which is copied and
    // pasted after itself to give "衣衣"; that is cut and comes back with the plain paste.
    const Case cases[] = {
        {{{"type", "input"}, {"text", "1.5"}}, "Ctrl+A Num1 Num. Num5", "1.5"},
        {{{"type", "input"}, {"text", "-"}, {"input_type", "在数字前输入"}}, "Home Num-", "-1.5"},
        {{{"type", "input"}, {"text", "门"}, {"input_type", "在数字后输入"}},
         "End Ctrl+V",
         "-1.5门"},
        {{{"type", "input"}, {"text", "衣柜"}, {"input_type", "?"}},
         "Ctrl+A Delete Ctrl+V",
         "衣柜"},
        {{{"type", "key"}, {"key", "Backspace"}}, "Backspace", "衣"},
        {{{"type", "edit"}, {"action", "全选并复制"}}, "Ctrl+A Ctrl+C", "衣"},
        {{{"type", "paste"}, {"paste_type", "在数字后粘贴"}}, "End Ctrl+V", "衣衣"},
        {{{"type", "edit"}, {"action", "全选并剪切"}}, "Ctrl+A Ctrl+X", ""},
        {{{"type", "paste"}}, "Ctrl+A Ctrl+V", "衣衣"},
        {{{"type", "edit"}, {"action", "全选并清空"}}, "Ctrl+A Delete", ""},
        {{{"type", "auto_calculate"}}, "End", ""},
    };
    // The "7" must not turn up in the field: the last case expects just End and an empty text.
    engine_.formula_callback = [] { return Result<std::string>("7"); };
    target_.focus("width");
    // Taken by value, because the title is added to the step while the table is const.
    for (auto [step, keys, text] : cases) {
        SCOPED_TRACE(compact_json(step));
        step["window_title"] = "主窗口";
        target_.clear();
        EXPECT_EQ(execute_steps(engine_, Json::array({step})).succeeded, 1);
        // Stops at the first mismatch, since the later cases would start from the wrong text. The
        // wait is needed because input reaches the window some time after the run has returned.
        ASSERT_BECOMES(received(), keys);
        ASSERT_BECOMES(target_.text("width"), text);
    }
}

// Nine steps add up to six failures, one skipped and two succeeded. The failures carry the step's
// place in the array, counting the bare 42 as well, so 1, 7 and 8 are the places that don't appear
// among them. A coordinate written as 12.0 is reported as missing.
TEST_F(OnTarget, AFaultyStepFailsAlone) {
    engine_.formula_callback = []() -> Result<std::string> { return fail("焦点不在输入框"); };
    const auto report = run(R"([
        {"type": "click", "x": 12.0, "y": 1, "window_title": "主窗口"},
        42,
        {"type": "drag", "start_x": 1, "start_y": 1, "end_x": 1, "window_title": "主窗口"},
        {"type": "key", "key": "ctrl+nothing", "window_title": "主窗口"},
        {"type": "edit", "window_title": "主窗口"},
        {"type": "auto_calculate"},
        {"type": "click", "x": 1, "y": 1, "window_title": "没有的窗口"},
        {"type": "delay", "seconds": -1},
        {"type": "click", "x": 10, "y": 20, "window_title": "主窗口"}])");
    EXPECT_EQ(
        failures_text(report.failures),
        failures_text({{0, "click", "click 缺少 x"},
                       {2, "drag", "drag 缺少 end_y"},
                       {3, "key", "按键 'ctrl+nothing' 发送失败"},
                       {4, "edit", "未知编辑操作: "},
                       {5, "auto_calculate", "自动计算失败: 焦点不在输入框"},
                       {6, "click", "找不到目标窗口（title/hwnd 都失效，且当前无活动子窗口）"}}));
    EXPECT_EQ(report.skipped, 1);
    EXPECT_EQ(report.succeeded, 2);
    // The last step still arrives after all the faulty ones, and none of those has sent anything.
    EXPECT_BECOMES(received(), "Left(10,20)");
}

TEST_F(OnTarget, TheToolbarIsScrolledBackOnceUnlessTheActionScrollsIt) {
    // The two arrows differ in x, which is what `clicks_at` goes by.
    capture({{"箭头左", {1, 1}}, {"箭头右", {2, 1}}});
    const std::string click = R"({"type": "click", "x": 9, "y": 9, "window_title": "主窗口"})";
    // Runs the given step, then a click at 9 and one at 50, and returns how often each arrow was
    // clicked.
    const auto left_and_right_clicks = [&](const std::string& first_step) {
        target_.clear();
        run("[" + first_step + "," + click + R"(, {"type": "click", "x": 50, "y": 50,
                                                   "window_title": "主窗口"}])");
        // This click is the last of the run, so once it has arrived the arrow clicks before it are
        // all in and the counts are final.
        EXPECT_BECOMES(clicks_at(50), 1);
        return fmt::format("{} {}", clicks_at(1), clicks_at(2));
    };
    // Three clicks in one run and still 100 on the left arrow: scrolling back is done once for the
    // run, not once for each click.
    EXPECT_EQ(left_and_right_clicks(click), "100 0");
    // An action that scrolls by itself gets its own 100 clicks to the right and none back to the
    // left.
    EXPECT_EQ(left_and_right_clicks(R"({"type": "jiantouyou"})"), "0 100");
    // Stays set for both checks below. It suppresses the automatic scrolling, but not the one that
    // a step asks for.
    engine_.uia_check = [](std::string_view) { return false; };
    EXPECT_EQ(left_and_right_clicks(click), "0 0");
    EXPECT_EQ(left_and_right_clicks(R"({"type": "jiantouzuo"})"), "100 0");
}

TEST_F(OnTarget, TheTargetsDialogWinsOverANamesakeAndAReusedHandle) {
    HWND dialog = target_.open_dialog("板件属性");
    // Its title begins with the dialog's own, so a search by the beginning or a part of a title
    // could pick either window.
    const auto other = rig::Target::bystander("板件属性 - 记事本");
    bool blocked = false;
    engine_.formula_callback = [&] {
        // Noted from inside the run, because the block is lifted again by the time the run has
        // returned.
        blocked = state::MOUSE_BLOCK_ACTIVE;
        return Result<std::string>("");
    };
    HWND namesake = other.window();
    // JSON has no handles, so the step carries it as a number. It belongs to the other program, as
    // when Windows has given a closed window's handle to a new one.
    const auto foreign_handle = reinterpret_cast<std::intptr_t>(namesake);
    const auto clicks = run(fmt::format(R"([
        {{"type": "click", "x": 5, "y": 6, "window_title": "板件属性"}},
        {{"type": "click", "x": 7, "y": 8, "window_title": "旧标题", "window_hwnd": {}}}])",
                                        foreign_handle));
    EXPECT_THAT(clicks.failures, IsEmpty());
    EXPECT_BECOMES(received(), "Left(5,6)@板件属性 Left(7,8)@板件属性");
    // Wine drops a key that arrives before the program put in front has taken the activation,
    // where Windows would queue it; so keys go only to a window that is in front by then.
    ASSERT_SOON(GetForegroundWindow() == dialog);
    EXPECT_THAT(run(R"([{"type": "auto_calculate"}])").failures, IsEmpty());
    EXPECT_BECOMES(received(), "Left(5,6)@板件属性 Left(7,8)@板件属性 End");
    // Checked before the steps below, which do send input to this window on purpose.
    EXPECT_EQ(other.received(), "");
    EXPECT_TRUE(blocked);

    // This title fits only the other program's window, and then that window is the right one to
    // get the input.
    run(R"([{"type": "click", "x": 3, "y": 4, "window_title": "记事本"}])");
    ASSERT_SOON(GetForegroundWindow() == namesake);
    run(R"([{"type": "key", "key": "b", "window_title": "记事本"}])");
    EXPECT_BECOMES(other.received(), "Left(3,4) B");

    target_.close_dialog("板件属性");
    target_.bring_to_front();
    target_.clear();
    // With the dialog closed, a step with an empty title goes to the target's own window.
    const auto untitled = run(R"([{"type": "key", "key": "c", "window_title": ""}])");
    EXPECT_THAT(untitled.failures, IsEmpty());
    EXPECT_BECOMES(received(), "C");
}

TEST_F(OnTarget, AnErrorDialogEndsTheRunAtTheFirstStepOutsideTheMainWindow) {
    // "#32770" is the class that Windows gives its standard dialog boxes.
    target_.ask("open", "错误", "#32770");
    context_->window_manager().classify_windows();
    const auto report = run(R"([
        {"type": "auto_calculate", "window_title": "主窗口"},
        {"type": "key", "key": "a", "window_title": "错误"},
        {"type": "delay"}])");
    // Of the three steps just one is counted, as skipped. The run stops without adding the others
    // to the successes or the failures.
    EXPECT_TRUE(report.stopped);
    EXPECT_EQ(report.skipped, 1);
    EXPECT_EQ(report.succeeded + report.failures.size(), 0);
}

TEST_F(OnTarget, NothingIsTypedIntoAnotherProgramOnceTheTargetIsGone) {
    // This title begins with the very text that the steps below look for, so it would be the
    // natural match.
    const auto other = rig::Target::bystander("Velka 说明.txt");
    HWND main_window = target_.window();
    target_.process().kill();
    // Killing the process doesn't remove its window at once, and until then the steps could still
    // find it.
    ASSERT_SOON(!IsWindow(main_window));
    for (const auto* kind : {"click", "drag", "key", "input", "paste", "edit", "auto_calculate"}) {
        // The steps lack their coordinates, keys and texts. That the message is about the window,
        // and not "click 缺少 x", shows that the window is looked for first.
        const Json step = {{"type", kind}, {"window_title", "Velka"}};
        EXPECT_THAT(execute_steps(engine_, Json::array({step})).failures,
                    ElementsAre(StepFailure{0, kind, "无默认主窗口"}));
    }
    EXPECT_EQ(other.received(), "");
}

TEST_F(OnTarget, ASavedActionRestoresTheTargetAndBecomesTheLastRun) {
    const TestFolder dir;
    SetEnvironmentVariableW(L"CONFIG_DIR", dir.path().c_str());
    // The first click has no coordinates and fails. The action still counts as run, and its second
    // click must arrive.
    const Json steps = parse_json(R"([{"type": "click", "window_title": "主窗口"},
        {"type": "click", "x": 10, "y": 20, "window_title": "主窗口"}])")
                           .value();
    ASSERT_TRUE(save_action_file(dir.path(), new_action_file("开门", steps, "甲")));
    ACTION_ENGINE.set(engine_);
    const auto& context = ACTION_ENGINE.get()->context;
    context->window_manager().set_target(target_.window());
    // The click below can only arrive if the run brings the window back.
    target_.ask("minimise", "");

    EXPECT_TRUE(run_combo_action("开门"));
    EXPECT_BECOMES(received(), "Left(10,20)");
    EXPECT_FALSE(run_combo_action("没有"));
    // A name that doesn't exist must leave the last run as it was.
    EXPECT_EQ(context->last_run.get().action_name, "开门");
}

TEST_F(OnTarget, AMenuIsClickedAgainOnlyAfterItWasForgotten) {
    capture({{"菜单_常用", {200, 10}}, {"菜单_板件", {300, 10}}, {"前板", {1, 1}}});
    const MenuItem item{"板件/前板", "前板", "菜单_板件"};
    EXPECT_TRUE(context_->click_menu_item(item));
    EXPECT_TRUE(context_->click_menu_item(item));
    // No click is sent for this one, yet the open menu is forgotten, so the next click on the item
    // has to open it anew.
    EXPECT_EQ(context_->click_menu_item({"板件/顶板", "顶板", "菜单_板件"}).error().text(),
              "坐标不存在: 顶板");
    EXPECT_TRUE(context_->click_menu_item(item));
    EXPECT_BECOMES(received(), "Left(300,10) Left(1,1) Left(1,1) Left(300,10) Left(1,1)");

    // The captured menus lie at x 200 and 300 and y 10, and the bar reaches 150 pixels beyond
    // them: from 200 - 150 = 50 on the left and down to 10 + 150 = 160. The points just outside
    // keep the menu. The one on the corner forgets it and so comes last, as nothing opens the menu
    // again.
    const std::pair<POINT, std::string_view> clicks[] = {{{49, 10}, "菜单_板件"},
                                                         {{451, 10}, "菜单_板件"},
                                                         {{50, 161}, "菜单_板件"},
                                                         {{50, 160}, ""}};
    for (const auto& [point, remembered] : clicks) {
        rig::play(target_.pointer_to(point));
        context_->forget_open_menu_near_menu_bar();
        EXPECT_EQ(context_->open_menu(), remembered) << point.x << "," << point.y;
    }
}

class Batch : public OnTarget {
protected:
    void SetUp() override {
        OnTarget::SetUp();
        // The two edit fields are real, so their places come from the window itself; the other
        // points only need to be distinct.
        const POINT width = target_.centre("width");
        const POINT depth = target_.centre("depth");
        capture({{"属性栏_空间", {10, 1}},
                 {"宽度右基准", {10, 30}},
                 {"宽度编辑框", {width.x, width.y}},
                 {"空间_应用", {10, 60}},
                 {"属性栏_柜体", {40, 1}},
                 {"板件厚度", {depth.x, depth.y}},
                 {"柜体_应用", {40, 60}}});
        // With this on, a batch blocks the physical mouse while it works.
        context_->intercept_physical_mouse = true;
    }
};

TEST_F(Batch, TabsGoInTheirOwnOrder) {
    // Leaves the first tab open, and the batch must click it all the same instead of relying on
    // what was remembered.
    ASSERT_TRUE(context_->click_menu_item({"空间/右空", "宽度右基准", "属性栏_空间"}));
    ASSERT_BECOMES(received(), "Left(10,1) Left(10,30)");
    target_.clear();

    // The line names the thickness first, but the tab of the space is done first. 3*4 is worked
    // out before typing and arrives as 12.
    EXPECT_TRUE(apply_attribute_batch("板厚 -0.25|右空 3*4", *context_));
    EXPECT_BECOMES(received(),
                   "Left(10,1) Left(10,30) Left(780,53) Ctrl+A Num1 Num2 Left(10,60) "
                   "Left(40,1) Left(780,133) Ctrl+A Num- Num0 Num. Num2 Num5 Left(40,60)");
    EXPECT_EQ(target_.text("width"), "12");
    EXPECT_EQ(target_.text("depth"), "-0.25");
    EXPECT_EQ(context_->open_menu(), "");
}

TEST_F(Batch, AMissingCoordinateEndsItBeforeThatTabIsApplied) {
    EXPECT_EQ(apply_attribute_batch("abc", *context_).error().text(), "无有效命令");
    // The single value at the end also serves the name at the front: the thickness gets its 1,
    // then the height has no coordinate. The click on (40,60) that would apply the tab is missing
    // from the input.
    EXPECT_EQ(apply_attribute_batch("板厚|高度|1", *context_).error().text(),
              "坐标不存在: 尺寸高度");
    EXPECT_BECOMES(received(), "Left(40,1) Left(780,133) Ctrl+A Num1");
    EXPECT_EQ(cursor(), target_.pointer_to({500, 500}));
    EXPECT_FALSE(context_->saved_cursor.get());
}

TEST_F(Batch, TheMouseIsFreedAlsoWhenTheSettingChangesMeanwhile) {
    const auto blocks_before = state::MOUSE_BLOCK_TOKEN.load();
    submit_attribute_batch("板厚18", context_);
    // The batch must have taken its block before the setting changes, or it would simply run
    // without one. TearDown then checks that the block is gone.
    ASSERT_SOON(state::MOUSE_BLOCK_TOKEN > blocks_before);
    context_->intercept_physical_mouse = false;
    EXPECT_SOON(!context_->formula_busy);
}

TEST_F(Batch, OneLineIsUnderWayAtATimeAndARefusedOneFreesItsPlace) {
    const auto queue = ActionQueue::start().value();
    context_->action_queue.set(queue);
    const auto gate = make_channel<int>();
    const auto entered = make_channel<int>();
    // Returns only when the worker is inside the job and waiting at the gate, so what is submitted
    // next stays in the queue.
    const auto occupy_worker = [&] {
        queue.submit("gate", [&] { entered.sender.send(0), gate.receiver.receive(); });
        entered.receiver.receive();
    };

    occupy_worker();
    // While the worker is held, the first line takes the place and the other ten are not carried
    // out, yet all are evaluated and remembered. The history keeps ten, so it runs from 2 to 11,
    // and the last result is 11 although only 1 gets typed.
    for (int value = 1; value <= 11; ++value) {
        submit_attribute_batch(fmt::format("板厚{}", value), context_);
    }
    // A line without a command enters neither the history nor the last result.
    submit_attribute_batch("abc", context_);
    gate.sender.send(0);
    ASSERT_SOON(!context_->formula_busy);
    EXPECT_BECOMES(received(), "Left(40,1) Left(780,133) Ctrl+A Num1 Left(40,60)");
    EXPECT_EQ(context_->formula_history.get().front(), "板厚2");
    EXPECT_EQ(context_->formula_history.get().back(), "板厚11");
    EXPECT_EQ(context_->last_formula_result.get(), "11");

    occupy_worker();
    // One job in progress and two waiting leave no room for the line that follows.
    queue.submit("filler", [] {});
    queue.submit("filler", [&] { entered.sender.send(0); });
    submit_attribute_batch("板厚1", context_);
    EXPECT_FALSE(context_->formula_busy);
    gate.sender.send(0);
    // The jobs refer to local variables of this test, so it may not end before the last of them
    // has run.
    entered.receiver.receive();
}

}  // namespace
}  // namespace velka::actions
