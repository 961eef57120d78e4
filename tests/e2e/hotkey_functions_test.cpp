// Runs each hotkey function once, as far as the main scenarios do not.

#include "base/scope_exit.hpp"
#include "base/text.hpp"
#include "os/window_info.hpp"
#include "tests/rig/desk.hpp"

namespace velka {
namespace {

// Ties a function to what its hotkey must bring about. A test binds its table of rows to letters,
// plays them and checks each outcome: the clicks that the target received in the first test, a log
// line in the others that fill it in. State carries over from row to row, so the order of the rows
// matters. Tests that check by hand leave the outcome out, and it is then null.
struct Row {
    const char* function;
    const char* outcome;
};

class HotkeyFunctions : public rig::Desk {
protected:
    // Binds the rows to A, B, C and so on, in place of the usual letters, and starts.
    void start_with(std::span<const Row> rows) {
        Json bindings;
        // The letters are lower case in hotkeys.json and upper case in key_of: the third row is
        // bound to "c" and played as "C".
        for (char letter = 'a'; const auto& row : rows)
            bindings[std::string{letter++}] = row.function;
        velka_.patch_json("hotkeys.json", {{"核心功能", bindings}});
        rows_ = rows;
        start();
    }

    // The row's place in the table gives the letter, so it must be a reference to an element of
    // the table passed to start_with; a copy would have an unrelated address.
    [[nodiscard]] std::string key_of(const Row& row) const {
        return {static_cast<char>('A' + (&row - rows_.data()))};
    }

private:
    std::span<const Row> rows_;
};

TEST_F(HotkeyFunctions, ButtonsAreClickedUnderTheirMenus) {
    // A menu that is already open is not clicked again, so "板件/左侧板" sends a single click after
    // "板件/背板". The last row repeats an earlier one to show that the property bar is opened again
    // after "板件/修改属性".
    static constexpr Row ROWS[] = {
        {"板件/背板", "菜单_板件 板件_背板"},
        {"板件/左侧板", "板件_左侧板"},
        {"板件/右侧板", "板件_右侧板"},
        {"板件/顶底板", "板件_顶底板"},
        {"常用/加立板", "菜单_常用 常用_加立板"},
        {"常用/自定义", "常用_自定义"},
        {"常用/抽屉", "常用_抽屉"},
        {"常用/门", "常用_门"},
        {"常用/隐藏门", "常用_隐藏门"},
        {"常用/删除", "常用_删除"},
        {"显示/隐蔽孔槽", "菜单_视图 显示/隐蔽孔槽"},
        {"板件/编辑形状", "属性栏_板件 板件_编辑"},
        {"板件/批量修改属性", "板件_批量属性"},
        {"板件/修改属性", "板件_修改属性"},
        {"板件/编辑形状", "属性栏_板件 板件_编辑"},
    };
    start_with(ROWS);
    for (const auto& row : ROWS) {
        play_job(key_of(row), row.function);
        expect_received(row.outcome);
    }
    EXPECT_TRUE(desktop_->prints("[修改属性] 500ms 内未找到子窗口，跳过"));
}

TEST_F(HotkeyFunctions, SwitchesAndWindowsAnswerEvenInATextField) {
    // The automatic switch is turned off on both sides of the reload: the second "已关闭" shows that
    // reloading had turned it on again.
    static constexpr Row ROWS[] = {
        {"切换大写检查", "大写检查已关闭"},
        {"切换大写检查", "大写检查已开启"},
        {"切换窗口外大写状态", "窗口外大写状态已关闭"},
        {"切换自动大写功能", "自动切换大写已关闭"},
        {"重载配置", "[reload] 完成"},
        {"切换自动大写功能", "自动切换大写已关闭"},
        {"检查系统状态", "[热键] 检查系统状态"},
        {"打开热键配置窗口", "hotkey 窗口创建失败"},
        {"打开坐标窗口", "coord 窗口创建失败"},
        {"打开设置窗口", "settings 窗口创建失败"},
        {"打开动作窗口", "action_creator 窗口创建失败"},
        {"设置变速倍率", "speed_input 窗口创建失败"},
        {"切换文本调试", "文本调试已关闭"},
    };
    // The real loader finds no runtime here, so no window takes the focus away.
    velka_.write("WebView2Loader.dll", read_file(rig::shipped_file("WebView2Loader.dll")).value());
    start_with(ROWS);
    target_.focus("search");
    for (const auto& row : ROWS) play_until(key_of(row), row.outcome);
}

TEST_F(HotkeyFunctions, InputBoxesOpenBesideThePointer) {
    static constexpr Row ROWS[] = {
        {"空间/前基准", "前缀=Left, 预填=Some(\"前基准\")"},
        {"板件/多选偏移", "前缀=Right, 预填=Some(\"偏移\")"},
        {"柜体/背厚", "前缀=Middle, 预填=Some(\"背厚\")"},
        {"板件纹理", "板件纹理 → 弹纹理输入框"},
        {"柜体纹理", "柜体纹理 → 弹纹理输入框"},
        {"场景纹理", "场景纹理 → 弹纹理输入框"},
        {"功能对话框", "Gongneng 已打开"},
        {"对齐对话框", "Duiqi 已打开"},
        {"计算器/自动计算(反引号)", "Jisuan 已打开"},
    };
    start_with(ROWS);
    // The pointer is read once and is meant to stay put, so each box must open at the same place:
    // at 520,320 if the pointer is at 500,300.
    POINT pointer{};
    GetCursorPos(&pointer);
    for (const auto& row : ROWS) {
        // Keys count as hotkeys again only once the main loop has seen the last box go.
        repeat_until(key_of(row), row.outcome);
        HWND box = rig::visible_window("VelkaFloatingInput");
        const RECT place = os::window_rect(box).value();
        EXPECT_EQ(place.left, pointer.x + 20) << row.function;
        EXPECT_EQ(place.top, pointer.y + 20) << row.function;
        PostMessageW(box, WM_CLOSE, 0, 0);
        // The next visible_window() must find the new box and not this one.
        ASSERT_SOON(!IsWindow(box));
        target_.bring_to_front();
    }
}

TEST_F(HotkeyFunctions, TheTextureBoxSwitchesCapsLockOff) {
    static constexpr Row ROWS[] = {{"板件纹理"}};
    start_with(ROWS);
    play_until("A", "弹纹理输入框");
    HWND field = GetWindow(rig::visible_window("VelkaFloatingInput"), GW_CHILD);
    // Only the thread with the keyboard focus knows the state for sure.
    const auto typed_letter = [&] {
        // Emptied first, as EXPECT_BECOMES calls this again until the letter comes out small.
        SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
        rig::play("B");
        wchar_t text[2] = {};
        EXPECT_SOON(SendMessageW(field, WM_GETTEXT, 2, reinterpret_cast<LPARAM>(text)) != 0);
        return to_utf8(text);
    };
    EXPECT_BECOMES(typed_letter(), "b");
}

TEST_F(HotkeyFunctions, F1ConfirmsADialogOrElseRepeatsTheLastAction) {
    static constexpr Row ROWS[] = {{"action:无"}, {"action:点"}};
    save_action("点", R"([{"type": "click", "x": 600, "y": 400, "window_title": "主窗口"}])");
    start_with(ROWS);
    play_until("A", "❌ 找不到 actions/无.json");
    // The action that was not found does not count as the last one, so F1 has nothing to repeat.
    play_until("F1", "F1: 无历史操作可重放");
    play_job("B", "动作热键: 点");
    play_job("F1", "快速执行动作: 点");
    expect_received("Left(600,400) Left(600,400)");

    open_dialog("添加层板");
    play_job("F1", "右键回车");
    expect_received("Enter");

    // Where text is typed, F1 does not confirm.
    target_.close_dialog("添加层板");
    open_dialog("订单信息");
    play_job("F1", "快速执行动作: 点");
}

TEST_F(HotkeyFunctions, TheAttributeWindowIsMovedBesideThePointer) {
    static constexpr Row ROWS[] = {{"板件/修改属性"}};
    start_with(ROWS);
    HWND dialog = open_dialog("修改");
    rig::play("@100,400");
    play_until("A", "[修改属性] 挪窗口");
    EXPECT_BECOMES(os::window_rect(dialog).value().left, 400);
}

TEST_F(HotkeyFunctions, TabSelectsAFieldsTextWhileFocusEventsAreOn) {
    set_setting("热键监控线程间隔", 0.05);
    start();
    // The log has one line for both reasons to ignore Tab; here it is the focus, since the events
    // are on.
    play_until("Tab", "Tab: 焦点不在输入框/未启用 hook2，忽略");
    target_.focus("width");
    play_until("Tab", "Tab: 已全选");
    expect_received("Ctrl+A");
}

TEST_F(HotkeyFunctions, APresetTextThatCannotBeEnteredSendsNoMoreKeys) {
    static constexpr Row ROWS[] = {{"文本甲"}, {"文本1"}, {"重载配置"}};
    start_with(ROWS);
    play_job("A", "文本甲");
    EXPECT_EQ(desktop_->count("❌ 预设文本不存在: key=甲"), 1);
    expect_received("属性栏_板件 板件_批量属性");
    {
        // While the test has the clipboard open, Velka cannot open it, so the keys stop after the
        // three Tabs, before anything is selected, deleted or pasted.
        ASSERT_SOON(OpenClipboard(GetDesktopWindow()));
        const ScopeExit close([] { CloseClipboard(); });
        play_job("B", "文本1");
        EXPECT_EQ(desktop_->count("❌ 写入剪贴板失败"), 1);
        expect_received("板件_批量属性 Tab Tab Tab");
    }
    lose_coordinate("板件_批量属性");
    // The coordinate is taken away while Velka runs, so the loss takes effect only with this
    // reload. After it B must stop before its first click.
    play_until("C", "[reload] 完成");
    play_job("B", "文本1");
    EXPECT_EQ(desktop_->count("❌ 坐标不存在: 板件_批量属性"), 1);
    expect_received("");
}

}  // namespace
}  // namespace velka
