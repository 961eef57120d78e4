// Every mouse gesture, with the buttons polled and with the buttons taken from the hooks.

#include "tests/rig/desk.hpp"

namespace velka {
namespace {

// Logged for every press of the left or right button.
constexpr auto PRESS_SEEN = "CapsAction: 输入";

// Each test runs once for each mouse mode. It plays a script of presses and releases, waits for
// the log line that shows how Velka took them, and then compares what the target received. Where
// the two modes differ, as in what passes through to the target, the test asks hook_mode().
class Gestures : public rig::Desk, public testing::WithParamInterface<bool> {
protected:
    Gestures() {
        if (hook_mode()) use_hook_mouse_mode();
    }

    static bool hook_mode() { return GetParam(); }

    // Long enough to be polled.
    void click_until(const std::string& button, std::string_view text) const {
        repeat_until(fmt::format("+{0} 100ms -{0}", button), text);
    }

    // The title of the window that Enter went to.
    [[nodiscard]] std::string confirmed_window() const {
        // The first press of Enter counts, and releases are skipped. With no press yet the answer
        // is empty, so EXPECT_BECOMES can go on asking.
        for (const auto& event : target_.events()) {
            if (event.key == "Enter" && event.down) return event.window;
        }
        return "";
    }

    // Waits until the releases before this have been seen.
    void settle() const {
        // X1 serves as a marker: it goes down after those releases, so its line in the log comes
        // after they were handled.
        play_until("+X1", "X1 长按");
        rig::play("-X1");
    }
};

TEST_P(Gestures, AChordRunsItsActionOrOpensItsList) {
    save_action("左+右", R"([{"type": "click", "x": 300, "y": 40, "window_title": "主窗口"}])");
    start();
    // The button held first comes first in the chord's name, so the log must show Left before
    // Right goes down. Otherwise "右+左" could be matched.
    play_until("+Left", PRESS_SEEN);
    play_job("+Right", "左+右");
    expect_received("Left(300,40)");  // with both buttons let go for the operator
    rig::play("-Right -Left");
    settle();

    play_until("+Right", PRESS_SEEN);
    play_job("+Left", "右+左");
    rig::play("-Left -Right");
    EXPECT_TRUE(desktop_->prints("功能对话框: Jisuan 已打开"));
    EXPECT_SOON(rig::visible_window("VelkaFloatingInput"));
    expect_received("");
}

TEST_P(Gestures, AltClickScrollsTheToolbarOrConfirmsADialog) {
    // Alt must have been matched before the button goes down, or it is the hotkey "left+alt".
    velka_.patch_json("hotkeys.json", {{"核心功能", {{"alt", "按下"}}}});
    const auto hold_alt = [this] { play_until("+Alt", "alt → 按下（未实现）"); };
    start();
    hold_alt();
    play_job("+Left", "ALT+左");
    rig::play("-Left");
    play_job("+Right", "ALT+右");
    rig::play("-Right -Alt");
    settle();
    // The arrow clicks come as posted messages, a hundred for one gesture, so expect_received
    // below still finds no input.
    EXPECT_BECOMES(posted_clicks("箭头左"), 100);
    EXPECT_BECOMES(posted_clicks("箭头右"), 100);
    // Polling only watches the buttons, so the target gets the right click too; the hooks keep it
    // back.
    EXPECT_EQ(contains(target_.passed_through(), "Alt+Right"), !hook_mode());
    expect_received("");

    open_dialog("添加层板");
    click_until("Right", "✓ 右键回车");
    EXPECT_BECOMES(confirmed_window(), "添加层板");
    expect_received("Enter");

    // The dialog is still open, so the gesture that scrolled before now confirms. Alt is down
    // meanwhile, hence "Alt+Enter".
    hold_alt();
    play_job("+Left", "ALT+左");
    rig::play("-Left -Alt");
    EXPECT_BECOMES(confirmed_window(), "添加层板");
    expect_received("Alt+Enter");

    target_.close_dialog("添加层板");
    play_job("Q", "板件/前板");
}

TEST_P(Gestures, X1IsArmedFirstThenDeletesOrCloses) {
    start();
    // The first click only arms X1, and the second lands while a text field has the focus, so
    // neither may send anything.
    click_until("X1", "X1: 首次按");
    target_.focus("search");
    click_until("X1", "X1: 焦点在输入框");
    EXPECT_EQ(contains(target_.passed_through(), "X1"), !hook_mode());
    expect_received("");

    target_.focus("");
    click_until("X1", "✓ X1删除/关窗");
    expect_received("菜单_常用 常用_删除 Enter");

    HWND dialog = open_dialog("添加层板");
    click_until("X1", "✓ X1删除/关窗");
    expect_received("菜单_常用 常用_删除 Enter");
    EXPECT_SOON(IsIconic(dialog));

    target_.bring_to_front("添加层板");
    target_.ask("enable", "ok", false);
    click_until("X1", "删除按钮灰");
    EXPECT_SOON(!IsWindow(dialog));
    expect_received("");
}

TEST_P(Gestures, X1BindsAnotherMainWindowAndNothingElse) {
    start();
    const auto other = rig::Target::bystander();
    switch_to(other);
    rig::play(other.pointer_to({20, 20}));
    click_until("X1", "前台不是Velka窗口");
    play_until("+Left", "[鼠标] 焦点不在Velka");
    rig::play("-Left");

    const int entered = desktop_->count("焦点进入Velka");
    const rig::Target second;
    rig::play(second.pointer_to(RESTING_POINT));
    click_until("X1", "目标窗口已切换");
    ASSERT_SOON(desktop_->count("焦点进入Velka") > entered);
    play_job("Q", "板件/前板");
    EXPECT_SOON(contains(second.received(), "Left(30,10)"));
}

TEST_P(Gestures, X2OpensTheRingOrIsHeldForCombos) {
    set_setting("启用中键模式功能", true);
    set_setting("中键时间阈值", 0.05);
    // In seconds: the tapped W stays below 1 and counts as short, while Q held for 1500 ms goes
    // over it and counts as long.
    set_setting("中键模式按键阈值", 1);
    start();
    play_until("+Middle", "中键模式开");
    play_until("-Middle", "中键模式关");

    play_until("+X2", "X2 长按 → 中键模式");
    if (hook_mode()) {
        play_job("W", "X2组合键 w 短按");
        EXPECT_BECOMES(posted_clicks("箭头右"), 100);
        EXPECT_BECOMES(posted_clicks("箭头左"), 100);
        EXPECT_BECOMES(received(), "菜单_板件 顶边-底面");
        play_job("+Q 1500ms -Q", "X2组合键 q 长按");
        EXPECT_BECOMES(received(), "菜单_板件 顶边-底面 菜单_板件 前边-前面");
        target_.clear();
    }

    // Let go elsewhere, X2 must not leave the hotkeys dead.
    const auto other = rig::Target::bystander();
    switch_to(other);
    play_until("-X2", "[鼠标] 焦点不在Velka");
    switch_to(target_);
    play_job("Q", "板件/前板");
    expect_received("菜单_板件 板件_前板");

    click_until("X2", "X2 短按");
    EXPECT_SOON(!velka_.running("qt_menu/Velkadial.exe").empty());
}

TEST_P(Gestures, AClickPutsCapsLockRightForWhereItLands) {
    start();
    // Each round flips CapsLock before it clicks. If it was off, the first flip turns it on and
    // the click has nothing to do; the second flip turns it off, and that click must switch it on.
    repeat_until("CapsLock +Left 100ms -Left", "开大写 ✅");
    EXPECT_SOON(target_.ask("caps_lock"));

    open_dialog("家具库");
    target_.focus("dialog-text");
    // The field's far end, which no toast covers.
    rig::play(target_.ask("pointer_to", 375, 30, "家具库").get<std::string>());
    settle();
    play_until("+Left", "关大写 ✅");
    rig::play("-Left");
    EXPECT_SOON(!target_.ask("caps_lock"));
}

INSTANTIATE_TEST_SUITE_P(, Gestures, testing::Bool(),
                         [](const auto& mode) { return mode.param ? "Hook" : "Polling"; });

}  // namespace
}  // namespace velka
