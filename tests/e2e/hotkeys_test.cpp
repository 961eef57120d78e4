// A key pressed in the target becomes the clicks and keystrokes that it stands for, and only there.

#include <functional>

#include "base/scope_exit.hpp"
#include "os/handle.hpp"
#include "os/window_info.hpp"
#include "tests/rig/desk.hpp"
#include "tests/rig/usage.hpp"

namespace velka {
namespace {

class Hotkeys : public rig::Desk {
protected:
    // The log shows when the button has been seen, so the key cannot overtake it.
    void hold(const std::string& button) const { play_until("+" + button, "CapsAction: 输入"); }

    // The thread of the input boxes, which takes every hit.
    [[nodiscard]] os::Handle engine_thread() const {
        play_until("`", "Jisuan 已打开");
        HWND box = input_box();
        EXPECT_TRUE(box);
        os::Handle thread(
            OpenThread(THREAD_SUSPEND_RESUME, FALSE, GetWindowThreadProcessId(box, nullptr)));
        PostMessageW(box, WM_CLOSE, 0, 0);
        EXPECT_SOON(input_box() == nullptr);
        return thread;
    }

    // Plays the script while the engine's thread is held, as by a long call, and then lets it go.
    static void while_held(const os::Handle& engine, const std::function<void()>& meanwhile) {
        ASSERT_TRUE(engine && SuspendThread(engine.get()) != static_cast<DWORD>(-1));
        meanwhile();
        ResumeThread(engine.get());
    }

    // With a preset text for 3. `capturing` is the line that tells how the window takes digits.
    HWND start_with_batch_window(std::string_view capturing) {
        velka_.write_json("key_presets.json", {{"3", "封边加厚"}});
        start();
        HWND dialog = open_dialog("批量修改");
        play_until("+Middle Alt", capturing);
        rig::play("-Middle");
        expect_received("属性栏_板件 板件_批量属性");
        return dialog;
    }
};

TEST_F(Hotkeys, AMenuIsOpenedOnceUntilItMayHaveChanged) {
    lose_coordinate("板件_背板");
    start();
    play_job("Q", "板件/前板");
    play_job("W", "板件/顶板");
    expect_received("菜单_板件 板件_前板 板件_顶板");
    play_job("Z", "常用/加层板");
    expect_received("菜单_常用 常用_加层板");

    play_job("E", "板件/背板");
    EXPECT_EQ(desktop_->count("❌ 坐标不存在: 板件_背板"), 1);
    play_job("S", "板件/底板");
    expect_received("菜单_板件 菜单_板件 板件_底板");

    rig::play(target_.pointer_to({100, 5}));
    hold("Left");
    rig::play("-Left");
    hold("Right");  // its line shows that the release before it has been handled
    rig::play("-Right");
    play_job("S", "板件/底板");
    expect_received("菜单_板件 板件_底板");
}

// Velka reads the buttons by polling them, which shows its own presses as well as the operator's:
// only the operator's are gestures.
TEST_F(Hotkeys, VelkasOwnPressesAreNoGestures) {
    save_action("拖", R"([{"type": "drag", "start_x": 300, "start_y": 60, "end_x": 360, "end_y": 90,
                          "window_title": "主窗口"}])",
                "ctrl+f5");
    start();
    hold("Left");
    rig::play("-Left");
    play_job("+Ctrl F5", "动作热键: 拖");
    rig::play("-Ctrl");
    expect_received("Left(300,60) to(360,90)");
    EXPECT_EQ(desktop_->count("CapsAction: 输入"), 1)
        << "a press of Velka's taken for the operator's";
}

TEST_F(Hotkeys, ShortcutsAndMouseQualifiers) {
    start();
    play_until("O", "抽屉开合");
    play_until("P", "门板开合");
    play_until("L", "同时开合");
    expect_received("Ctrl+K Shift+K Ctrl+J");

    play_job("R", "常用/衣通");
    expect_received("菜单_常用 常用_衣通 Space Enter");

    hold("Left");
    play_job("Z", "板件/左右侧板");
    rig::play("-Left");
    EXPECT_FALSE(contains(target_.passed_through(), "Z")) << "the target has its own use for Z";
    expect_received("菜单_板件 板件_左右侧板");
    play_until("F12", "切换左键双击/长按功能（未实现）");
}

TEST_F(Hotkeys, NothingHappensInAnotherProgramOrWhileTyping) {
    start();
    const auto other = rig::Target::bystander();
    switch_to(other);
    for (const auto* key : {"Q", "O", "Esc", "Esc"}) play_until(key, "[热键] 焦点不在Velka，忽略");
    EXPECT_BECOMES(other.passed_through(), "Q O Esc Esc");
    EXPECT_EQ(replace_all(other.received(), "CapsLock", ""), "");

    switch_to(target_);
    target_.focus("search");
    play_until("Q", "拦截打字键 q");
    play_until("R", "拦截打字键 r");
    play_until("O", "焦点在输入框，忽略 o");
    EXPECT_BECOMES(to_lower(target_.text("search")), "qro");
    EXPECT_EQ(desktop_->count("[action_queue] ▶"), 0);

    // In a field of the target, Esc and the chords still act on the target.
    play_until("Esc Esc", "ESC 双击");
    expect_received("菜单_常用 常用_删除 Enter");
    play_job("+Win X -Win", "常用/更新");
    expect_received("菜单_常用 常用_更新");
}

TEST_F(Hotkeys, EscClosesTwiceDeletesAndHeldDoesNotRepeat) {
    start();
    for (const auto* script : {"Esc", "+Esc +Esc +Esc +Esc -Esc"}) {
        HWND dialog = open_dialog("添加层板");
        play_until(script, "ESC 单击 → 关闭子窗口");
        ASSERT_SOON(!IsWindow(dialog));
        target_.bring_to_front();
    }
    expect_received("");

    play_until("Esc Esc", "ESC 双击");
    expect_received("菜单_常用 常用_删除 Enter");
    EXPECT_EQ(desktop_->count("ESC 双击"), 1);
}

TEST_F(Hotkeys, NoKeyFollowsAClickThatFailed) {
    lose_coordinate("菜单_常用");
    start();
    play_until("Esc Esc", "   ❌ ");
    play_job("R", "常用/衣通");
    play_job("Q", "板件/前板");
    expect_received("菜单_板件 板件_前板");
}

TEST_F(Hotkeys, AnActionClicksThroughAToastAndSelectsAllInTheMainWindow) {
    start();
    ASSERT_SOON(rig::visible_window("VelkaToast"));
    const RECT toast = os::window_rect(rig::visible_window("VelkaToast")).value();
    POINT point{(toast.left + toast.right) / 2, (toast.top + toast.bottom) / 2};
    ScreenToClient(target_.window(), &point);
    save_action("左+右",
                fmt::format(R"([{{"type": "click", "x": {}, "y": {}, "window_title": "主窗口"}},
                                        {{"type": "key", "key": "ctrl+a"}}])",
                            point.x, point.y));
    play_job("+Left 150ms +Right 150ms -Right -Left", "左+右");
    expect_received(fmt::format("Left({},{}) Ctrl+A", point.x, point.y));
}

TEST_F(Hotkeys, F1ConfirmsADialogHereByMessage) {
    set_setting("右键回车方式", "发送消息");
    start();
    play_until("F1", "无历史操作可重放");
    open_dialog("添加层板");
    play_job("F1", "右键回车");
    EXPECT_SOON(std::ranges::any_of(target_.events(), [](const rig::InputEvent& event) {
        return event.key == "Enter" && event.down && event.window == "添加层板";
    }));
}

TEST_F(Hotkeys, AFourthQuickPressFindsTheQueueFull) {
    save_action("慢", R"([{"type": "delay", "seconds": 2}])", "f5");
    start();
    play_until("F5", "[action_queue] ▶ 动作热键: 慢");
    play_job("Q W E", "板件/顶板");
    EXPECT_EQ(desktop_->count("队列已满（容量 2），丢弃任务"), 1);
    play_job("S", "板件/底板");
    expect_received("菜单_板件 板件_前板 板件_顶板 板件_底板");
}

TEST_F(Hotkeys, DigitsEnterPresetTextsWhileTheBatchWindowIsUp) {
    use_hook_mouse_mode();
    HWND dialog = start_with_batch_window("已拦截数字键");

    // In front of the main window, the window's own field takes the digit as text.
    target_.focus("dialog-text");
    play_until("3", "拦截打字键 3");
    EXPECT_BECOMES(target_.text("dialog-text"), "3");
    target_.clear();

    target_.focus("width");  // a text field, as the batch window's own would be
    play_job("3", "文本3");
    EXPECT_FALSE(contains(target_.passed_through(), "3"));
    expect_received("板件_批量属性 Tab Tab Tab Ctrl+A Delete Ctrl+V Tab Tab Enter");
    EXPECT_SOON(!IsWindow(dialog));
    ASSERT_TRUE(desktop_->prints("窗口关闭，已清理"));
    rig::play("Win 3");
    EXPECT_BECOMES(target_.passed_through(), "3") << "the left Windows key stays blocked";
}

// With the mouse polled, the hooks keep no digit from the field that has the focus. With a main
// button held, the digit is a chord all the same, as middle+3 is when nothing is captured.
TEST_F(Hotkeys, ADigitThatReachesAFieldStaysTextWhileTheBatchWindowIsUp) {
    HWND dialog = start_with_batch_window("数字键将透传到 EDIT");
    POINT field = target_.centre("dialog-text");
    ClientToScreen(dialog, &field);
    rig::play(fmt::format("@{},{}", field.x, field.y));  // where the button leaves the focus

    target_.focus("dialog-text");
    play_until("3", "拦截打字键 3");
    EXPECT_BECOMES(target_.text("dialog-text"), "3");
    EXPECT_EQ(desktop_->count("[action_queue] ▶ 文本3"), 0);
    expect_received("");

    play_job("+Middle 150ms 3", "文本3");
    rig::play("-Middle");
    expect_received("板件_批量属性 Tab Tab Tab Ctrl+A Delete Ctrl+V Tab Tab Enter");
}

// The box takes the digits as its text, and the capture goes on behind it.
TEST_F(Hotkeys, DigitsTypedIntoAnInputBoxStayTextWhileTheBatchWindowIsUp) {
    start_with_batch_window("数字键将透传到 EDIT");
    play_until("`", "Jisuan 已打开");
    rig::play("1 2 0 0");
    EXPECT_BECOMES(input_box_text(), "1200");
    play_until("Enter", "[func/jisuan] 1200 → 1200");
    EXPECT_SOON(input_box() == nullptr);

    // The action queue runs in order: a preset that a digit in the box set going comes first.
    play_job("3", "文本3");
    expect_received("板件_批量属性 Tab Tab Tab Ctrl+A Delete Ctrl+V Tab Tab Enter");
}

// With the mouse on the hooks, a digit pressed while the target is in front is kept from every
// window. Where a digit that reached one would be its text, a kept-back digit still gets a result:
// typed into the box that is open, or, in X2's middle mode, its preset.
TEST_F(Hotkeys, ADigitKeptBackIsTypedIntoTheOpenBoxOrEntersItsPreset) {
    use_hook_mouse_mode();
    start_with_batch_window("已拦截数字键");
    play_until("`", "Jisuan 已打开");
    HWND box = input_box();
    ASSERT_TRUE(box);
    // The box keeps the focus for a second after it opens; then the operator goes to the target.
    const int heartbeats = desktop_->count("仍打开");
    EXPECT_SOON(desktop_->count("仍打开") >= heartbeats + 2);
    target_.bring_to_front();
    ASSERT_SOON(GetForegroundWindow() == target_.window());
    rig::type("1");
    EXPECT_BECOMES(input_box_text(), "1");
    EXPECT_EQ(GetForegroundWindow(), target_.window());
    EXPECT_FALSE(contains(target_.passed_through(), "1"));
    ASSERT_TRUE(PostMessageW(box, WM_CLOSE, 0, 0));
    EXPECT_SOON(input_box() == nullptr);

    target_.bring_to_front();
    ASSERT_SOON(GetForegroundWindow() == target_.window());
    play_until("+X2", "X2 长按 → 中键模式");
    play_job("3", "文本3");
    rig::play("-X2");
    expect_received("板件_批量属性 Tab Tab Tab Ctrl+A Delete Ctrl+V Tab Tab Enter");
    EXPECT_FALSE(contains(target_.passed_through(), "3"));
}

// Else the system would hold the key, and the target take the next letter for Win+letter.
TEST_F(Hotkeys, AKeyPressedInAnotherProgramIsLetGoInTheTarget) {
    use_hook_mouse_mode();
    start();
    const auto other = rig::Target::bystander();
    switch_to(other);
    rig::play("+Win");
    switch_to(target_);
    rig::play("-Win");
    EXPECT_BECOMES(rig::held_keys(), "");
    play_job("Q", "板件/前板");
    expect_received("菜单_板件 板件_前板");
}

// The hit is judged as its key goes down, and may act seconds later, as when the engine's thread
// was busy. Each press that it sends is judged again where it lands then: a window of another
// program brought over the target's menu meanwhile gets nothing, and the log says why.
TEST_F(Hotkeys, AHitThatActsLateSendsNothingWhereAnotherProgramHasComeMeanwhile) {
    start();
    const auto engine = engine_thread();
    const auto other = rig::Target::bystander();
    const RECT over = os::window_rect(target_.window()).value();
    for (const bool covered : {true, false}) {
        SCOPED_TRACE(covered ? "another program over the menu" : "the target in front");
        switch_to(target_);
        target_.clear();
        const int refusals = desktop_->count("不是目标程序的窗口");
        const int ends = desktop_->count("[action_queue] ✓ 板件/前板");
        while_held(engine, [&] {
            rig::play("Q");
            if (!covered) return;
            SetWindowPos(other.window(), HWND_TOP, over.left, over.top, over.right - over.left,
                         over.bottom - over.top, 0);
            other.bring_to_front();
            EXPECT_SOON(GetForegroundWindow() == other.window());
        });
        if (!covered) {
            expect_received("菜单_板件 板件_前板");
            continue;
        }
        EXPECT_TRUE(desktop_->prints("不是目标程序的窗口", refusals + 1));
        EXPECT_TRUE(desktop_->prints("[action_queue] ✓ 板件/前板", ends + 1));
        EXPECT_EQ(replace_all(other.received(), "CapsLock", ""), "");
        EXPECT_EQ(received(), "");
    }
}

// A calculation reads and writes the field that has the focus as its work runs, judged then: the
// target's field gets its result, and the field of another program that has come in front
// meanwhile is neither read nor written, and the log says why.
TEST_F(Hotkeys, ACalculationWritesItsResultOnlyIntoAFieldOfTheTarget) {
    start();
    const auto engine = engine_thread();
    const auto other = rig::Target::bystander();
    for (const bool turned_away : {true, false}) {
        SCOPED_TRACE(turned_away ? "another program in front" : "the target in front");
        switch_to(target_);
        target_.set_text("search", "1+2");
        other.set_text("search", "5+5");
        target_.focus("search");
        const int refusals = desktop_->count("不是目标程序的窗口");
        const int ends = desktop_->count("[action_queue] ✓ 计算");
        while_held(engine, [&] {
            rig::play("End `");
            EXPECT_BECOMES(target_.text("search"), "1+2`");
            if (!turned_away) return;
            other.bring_to_front();
            other.focus("search");
            EXPECT_SOON(GetForegroundWindow() == other.window());
        });
        ASSERT_TRUE(desktop_->prints("[action_queue] ✓ 计算", ends + 1));
        EXPECT_EQ(other.text("search"), "5+5");
        EXPECT_EQ(target_.text("search"), turned_away ? "1+2`" : "3");
        EXPECT_EQ(desktop_->count("不是目标程序的窗口"), refusals + (turned_away ? 1 : 0));
    }
}

// The guard judges by where the focus was as the key was matched. The engine takes the key only
// after a click has moved the focus on: one typed into a field stays typing, and one pressed on
// the canvas acts, whichever way the click then takes the focus.
TEST_F(Hotkeys, TheGuardJudgesByTheFocusAtTheKeyWhereverAClickTakesItAfter) {
    start();
    const auto engine = engine_thread();
    const auto canvas = target_.pointer_to(RESTING_POINT) + " Left";
    const auto field = target_.pointer_to(target_.centre("search")) + " Left";
    const auto focus_in_a_field = [this] {
        GUITHREADINFO info{.cbSize = sizeof info};
        const DWORD thread = GetWindowThreadProcessId(target_.window(), nullptr);
        return GetGUIThreadInfo(thread, &info) &&
               to_lower(os::window_class(info.hwndFocus)) == "edit";
    };
    for (const bool typed_into_field : {true, false}) {
        SCOPED_TRACE(typed_into_field ? "from the field to the canvas"
                                      : "from the canvas to the field");
        target_.set_text("search", "");
        rig::play(typed_into_field ? field : canvas);
        ASSERT_SOON(focus_in_a_field() == typed_into_field);
        target_.clear();
        const int held_back = desktop_->count("拦截打字键 q");
        const int ends = desktop_->count("[action_queue] ✓ 板件/前板");
        while_held(engine, [&] { rig::play("Q 50ms " + (typed_into_field ? canvas : field)); });
        if (typed_into_field) {
            EXPECT_TRUE(desktop_->prints("拦截打字键 q", held_back + 1));
            EXPECT_BECOMES(to_lower(target_.text("search")), "q");
        } else {
            EXPECT_TRUE(desktop_->prints("[action_queue] ✓ 板件/前板", ends + 1));
            expect_received("菜单_板件 板件_前板");
        }
        EXPECT_EQ(desktop_->count("[action_queue] ✓ 板件/前板"), ends + (typed_into_field ? 0 : 1));
    }
}

// A target that reads no message cannot say where its focus is. Each hit that a field would stop
// does nothing then, and the log says why; the keys stay the field's. No later key waits behind
// the question: a hotkey of Velka's own pressed right after answers within a moment.
TEST_F(Hotkeys, AFieldOfAStalledTargetKeepsItsKeysAndHoldsUpNoHotkey) {
    start();
    target_.set_text("search", "");
    target_.focus("search");
    target_.clear();
    // It takes the keys as they come in, after the stall has begun.
    target_.ask("stall", 5000);
    const int toggled = desktop_->count("大写检查已");
    rig::play("Q O R +Shift F2 -Shift");
    EXPECT_TRUE(rig::eventually([&] { return desktop_->count("大写检查已") > toggled; }, 1s))
        << "a hotkey of Velka's own waited for the target";
    for (const char* refused : {"拦截 q", "忽略 o", "拦截 r"}) {
        EXPECT_TRUE(desktop_->prints(fmt::format("无法判断焦点是否在输入框，{}", refused)))
            << refused;
    }
    EXPECT_BECOMES(to_lower(target_.text("search")), "qor");
    EXPECT_EQ(received(), "");
    EXPECT_EQ(desktop_->count("[action_queue] ▶"), 0);
}

// A key is matched by the buttons held as it went down, however late the hotkeys' thread takes it:
// a button pressed after it leaves it the plain hotkey that it was, and one held before it makes
// the chord though it is let go before the key is matched. Polled or on the hooks, the mouse is the
// same.
class KeysAndButtons : public Hotkeys, public testing::WithParamInterface<bool> {
protected:
    KeysAndButtons() {
        if (GetParam()) use_hook_mouse_mode();
        velka_.patch_json("hotkeys.json", {{"系统控制", {{"middle+o", "切换大写检查"}}}});
    }
};

TEST_P(KeysAndButtons, AKeyIsMatchedByTheButtonsHeldAsItWentDown) {
    start();
    struct Case {
        const char* script;
        bool chord;
    };
    for (const auto& [script, chord] :
         {Case{"O +Middle", false}, Case{"+Middle O -Middle", true}}) {
        SCOPED_TRACE(script);
        const int toggled = desktop_->count("大写检查已");
        const int opened = desktop_->count("抽屉开合");
        {
            const auto hotkeys = rig::suspend_thread(desktop_->process().id, "velka-hotkey");
            ASSERT_TRUE(hotkeys);
            const ScopeExit resume([&] { ResumeThread(hotkeys.get()); });
            rig::play(script);
            // What the hotkeys' thread would find, were it to look at the buttons now.
            EXPECT_SOON(contains(rig::held_keys(), "Middle") != chord);
        }
        if (chord) {
            EXPECT_TRUE(desktop_->prints("大写检查已", toggled + 1));
        } else {
            EXPECT_TRUE(desktop_->prints("抽屉开合", opened + 1));
            rig::play("-Middle");
            expect_received("Ctrl+K");
        }
        EXPECT_EQ(desktop_->count("大写检查已"), toggled + (chord ? 1 : 0));
        EXPECT_EQ(desktop_->count("抽屉开合"), opened + (chord ? 0 : 1));
    }
}

INSTANTIATE_TEST_SUITE_P(, KeysAndButtons, testing::Bool(),
                         [](const auto& mode) { return mode.param ? "HookMouse" : "PolledMouse"; });

// Velka follows the focus by polling it or by window events, and learns that the operator has
// turned to the target a moment after a key that is pressed at once. That key acts all the same, as
// it would once Velka has seen the target: none is lost, or passed on as a plain key.
class TurningToTheTarget : public Hotkeys,
                           public testing::WithParamInterface<std::tuple<bool, bool>> {
protected:
    static constexpr int ROUNDS = 5;

    TurningToTheTarget() {
        if (std::get<0>(GetParam())) use_hook_mouse_mode();
        if (std::get<1>(GetParam())) set_setting("热键监控线程间隔", 0.05);
    }

    // Waits until Velka has seen the operator go to another program, then comes back.
    void turn_to_target(const rig::Target& other) const {
        switch_to(other);
        target_.bring_to_front();
    }
};

// Z with the left button held is kept from the target, which has a use of its own for it.
TEST_P(TurningToTheTarget, APlainHotkeyAndOneKeptBackAct) {
    start();
    const auto other = rig::Target::bystander();
    for (int round = 0; round < ROUNDS; ++round) {
        turn_to_target(other);
        play_job("Q", "板件/前板");
        expect_received("菜单_板件 板件_前板");

        turn_to_target(other);
        hold("Left");
        play_job("Z", "板件/左右侧板");
        rig::play("-Left");
        expect_received("菜单_板件 板件_左右侧板");
    }
    EXPECT_FALSE(contains(target_.passed_through(), "Z"));
}

// With the mouse on the hooks, the digit is kept from the target; polled, it reaches the canvas.
// Whether the property bar is clicked first depends on whether Velka has forgotten it by then.
TEST_P(TurningToTheTarget, ACapturedDigitEntersItsPreset) {
    const bool kept_back = std::get<0>(GetParam());
    const auto* const capturing = kept_back ? "已拦截数字键" : "数字键将透传到 EDIT";
    start_with_batch_window(capturing);
    const auto other = rig::Target::bystander();
    for (int round = 0; round < 3; ++round) {
        if (round > 0) {
            ASSERT_SOON(desktop_->count("窗口关闭，已清理") == round);
            target_.open_dialog("批量修改");
            play_until("+Middle Alt", capturing);
            rig::play("-Middle");
            EXPECT_SOON(received().ends_with("板件_批量属性"));
            target_.clear();
        }
        target_.focus("");
        turn_to_target(other);
        play_job("3", "文本3");
        EXPECT_SOON(
            received().ends_with("板件_批量属性 Tab Tab Tab Ctrl+A Delete Ctrl+V Tab Tab Enter"));
        if (kept_back) {
            EXPECT_FALSE(contains(target_.passed_through(), "3"));
        }
        target_.clear();
    }
}

INSTANTIATE_TEST_SUITE_P(, TurningToTheTarget, testing::Combine(testing::Bool(), testing::Bool()),
                         [](const auto& modes) {
                             return fmt::format("{}Mouse{}Focus",
                                                std::get<0>(modes.param) ? "Hook" : "Polled",
                                                std::get<1>(modes.param) ? "Event" : "Polled");
                         });

}  // namespace
}  // namespace velka
