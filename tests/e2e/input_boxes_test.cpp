// The formula line, the function lists and the calculators, from the key to the target.

#include <vector>

#include "base/scope_exit.hpp"
#include "os/handle.hpp"
#include "tests/rig/desk.hpp"

namespace velka {
namespace {

std::string clipboard_text() {
    if (!OpenClipboard(nullptr)) return "";
    const ScopeExit close([] { CloseClipboard(); });
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    if (data == nullptr) return "";
    const ScopeExit unlock([data] { GlobalUnlock(data); });
    return to_utf8(static_cast<const wchar_t*>(GlobalLock(data)));
}

class InputBoxes : public rig::Desk {
protected:
    void open_width_formula() const {
        play_until("+Middle 150ms A", "弹输入框");
        rig::play("-Middle");
        ASSERT_BECOMES(input_box_text(), "宽度|");
    }

    void expect_closed() const {
        EXPECT_SOON(!FindWindowW(L"VelkaFloatingInput", nullptr) &&
                    !rig::visible_window("VelkaFloatingList"));
        EXPECT_SOON(GetForegroundWindow() == target_.window());
    }
};

TEST_F(InputBoxes, AFormulaLineReachesThePropertyBarAndF1RepeatsIt) {
    target_.set_text("width", "1");
    start();
    open_width_formula();
    rig::type("2*300=");
    ASSERT_BECOMES(input_box_text(), "宽度|600");
    play_job("Enter", "formula: 宽度|600");
    expect_received("属性栏_柜体 尺寸宽度 Ctrl+A #6 #0 #0 柜体_应用");
    EXPECT_EQ(target_.text("width"), "600");
    expect_closed();

    target_.set_text("width", "1");
    play_job("F1", "快速执行命令");
    EXPECT_BECOMES(target_.text("width"), "600");
}

TEST_F(InputBoxes, SpaceRecallsTheValueOfTheLineSubmittedLast) {
    start();
    open_width_formula();
    rig::type("1200");
    play_job("Enter", "formula: 宽度|1200");
    expect_closed();

    play_until("+Middle 150ms S", "弹输入框");
    rig::play("-Middle");
    ASSERT_BECOMES(input_box_text(), "深度|");
    rig::play("Space");
    EXPECT_BECOMES(input_box_text(), "深度|1200");
}

// Letters, Esc and "=" are all hotkeys in the target.
TEST_F(InputBoxes, KeysInTheBoxAreNoHotkeysUntilItCloses) {
    start();
    open_width_formula();
    rig::type("qsz");
    ASSERT_BECOMES(input_box_text(), "宽度|板厚|深度|-0.1");
    EXPECT_SOON(rig::visible_window("VelkaFloatingList"));
    rig::play("Esc Esc Esc Esc");
    ASSERT_BECOMES(input_box_text(), "宽度|");
    rig::play("Esc");
    expect_closed();

    repeat_until("Q", "[热键] q → 板件/前板");
    expect_received("菜单_板件 板件_前板");
}

TEST_F(InputBoxes, ArithmeticInATextFieldBecomesItsResult) {
    start();
    target_.focus("width");
    rig::type("1200-18*2");
    ASSERT_BECOMES(target_.text("width"), "1200-18*2");
    rig::type("=");
    EXPECT_BECOMES(target_.text("width"), "1164");
    expect_received("End");

    target_.set_text("width", "1/0");
    play_until("End `", "计算: 跳过 计算错误: 除以零");
    EXPECT_FALSE(input_box());
}

TEST_F(InputBoxes, OutsideATextFieldTheCalculatorComputesOntoTheClipboard) {
    start();
    play_until("`", "Jisuan 已打开");
    rig::type("(1200-18)/4");
    rig::play("Enter");
    EXPECT_BECOMES(clipboard_text(), "295.5");
    expect_closed();
}

// The box's thread is the engine's. A press on its label whose release went to another window, as
// it does while the thread is busy, must hold neither the box nor every hotkey with it: a key typed
// after it still reaches the box, a close request closes it, and the hotkeys work.
TEST_F(InputBoxes, APressOnTheLabelReleasedElsewhereLeavesTheBoxFree) {
    start();
    const struct {
        const char* name;
        const char* press;  // on the label, before the pointer goes below the box
        const char* release;
    } presses[] = {
        {"right", "+Right 300ms", "-Right"},
        {"left", "+Left 300ms", "-Left"},
        {"double left", "+Left 50ms -Left 50ms +Left 300ms", "-Left"},
    };
    for (const auto& [name, press, release] : presses) {
        SCOPED_TRACE(name);
        play_until("`", "Jisuan 已打开");
        HWND box = input_box();
        ASSERT_TRUE(box);
        RECT rect{};
        ASSERT_TRUE(GetWindowRect(box, &rect));
        const int middle = (rect.top + rect.bottom) / 2;
        const int below =
            rect.bottom + 60 < GetSystemMetrics(SM_CYSCREEN) ? rect.bottom + 60 : rect.top - 60;
        {
            const os::Handle engine(
                OpenThread(THREAD_SUSPEND_RESUME, FALSE, GetWindowThreadProcessId(box, nullptr)));
            ASSERT_TRUE(engine && SuspendThread(engine.get()) != static_cast<DWORD>(-1));
            rig::play(fmt::format("@{},{} {} @{},{} {}", rect.left + 6, middle, press,
                                  rect.left + 6, below, release));
            ResumeThread(engine.get());
        }
        rig::type("1");
        ASSERT_BECOMES(input_box_text(), "1");
        ASSERT_TRUE(PostMessageW(box, WM_CLOSE, 0, 0));
        expect_closed();
        repeat_until("Q", "[热键] q → 板件/前板");
        // Its clicks would take the foreground from the next box. The menu may still be open.
        EXPECT_SOON(received().ends_with("板件_前板"));
        target_.clear();
    }
}

// Pressed while its thread is busy, the label takes a press whose release went elsewhere, and then
// a second one while the first drag is under way. Once the button is up, no window of that thread
// keeps the capture, which would take every click that follows. The formula line waits for as
// long as it is left open: a box that closed by itself would give the capture up all the same.
TEST_F(InputBoxes, ASecondPressOnTheLabelLeavesNoCaptureBehind) {
    start();
    open_width_formula();
    HWND box = input_box();
    ASSERT_TRUE(box);
    RECT rect{};
    ASSERT_TRUE(GetWindowRect(box, &rect));
    const int middle = (rect.top + rect.bottom) / 2;
    const DWORD thread = GetWindowThreadProcessId(box, nullptr);
    const auto capture = [thread] {
        GUITHREADINFO info{.cbSize = sizeof info};
        return GetGUIThreadInfo(thread, &info) ? info.hwndCapture : nullptr;
    };
    {
        const os::Handle engine(OpenThread(THREAD_SUSPEND_RESUME, FALSE, thread));
        ASSERT_TRUE(engine && SuspendThread(engine.get()) != static_cast<DWORD>(-1));
        rig::play(fmt::format("@{0},{1} +Left 150ms @{0},{2} -Left @{0},{1} +Left 150ms",
                              rect.left + 6, middle, rect.bottom + 60));
        ResumeThread(engine.get());
    }
    ASSERT_SOON(capture() == box) << "the second press drags the box";
    rig::play("-Left");
    EXPECT_SOON(capture() == nullptr);
    rig::play(target_.pointer_to({100, 300}) + " Left");
    EXPECT_SOON(contains(target_.passed_through(), "Left(100,300)"));
    EXPECT_TRUE(IsWindow(box));
}

// A target that recomputes reads no message for seconds. The box opens all the same, and the
// engine's thread, which opens it, stays free for the hotkeys meanwhile. The chord is pressed over
// the box, so that the target, once it reads its input again, takes no click from it.
// One that answers a question and then starts to recompute holds it no longer either.
TEST_F(InputBoxes, ABusyTargetHoldsTheHotkeysNoLongerThanAMoment) {
    velka_.patch_json("hotkeys.json", {{"系统控制", {{"middle+k", "切换大写检查"}}}});
    start();
    for (const char* stall : {"stall", "stall_after_answer"}) {
        SCOPED_TRACE(stall);
        target_.ask(stall, 5000);
        const int opened = desktop_->count("Jisuan 已打开");
        rig::play("`");
        ASSERT_SOON(input_box());
        RECT box{};
        ASSERT_TRUE(GetWindowRect(input_box(), &box));
        rig::play(fmt::format("@{},{}", box.left + 6, (box.top + box.bottom) / 2));
        const int toggled = desktop_->count("大写检查已");
        rig::play("+Middle 150ms K -Middle");
        EXPECT_TRUE(rig::eventually([&] { return desktop_->count("大写检查已") > toggled; }, 1s))
            << "a hotkey of Velka's own waited for the target";
        std::ignore = target_.ask("caps_lock");  // once the target reads its messages again
        rig::type("1");
        EXPECT_BECOMES(input_box_text(), "1");
        EXPECT_EQ(desktop_->count("大写检查已"), toggled + 1);
        EXPECT_EQ(desktop_->count("Jisuan 已打开"), opened + 1);
        ASSERT_TRUE(PostMessageW(input_box(), WM_CLOSE, 0, 0));
        expect_closed();
    }
}

// The label drags the box by the distance that the pointer went, and a key ends the drag.
TEST_F(InputBoxes, TheLabelDragsTheBox) {
    start();
    play_until("`", "Jisuan 已打开");
    HWND box = input_box();
    ASSERT_TRUE(box);
    RECT rect{};
    ASSERT_TRUE(GetWindowRect(box, &rect));
    const auto corner = [box] {
        RECT now{};
        GetWindowRect(box, &now);
        return fmt::format("{},{}", now.left, now.top);
    };
    const int x = rect.left + 6;
    const int y = (rect.top + rect.bottom) / 2;
    rig::play(fmt::format("@{},{} +Left 150ms @{},{} 50ms @{},{} 150ms -Left", x, y, x + 20, y + 10,
                          x + 40, y + 25));
    EXPECT_BECOMES(corner(), fmt::format("{},{}", rect.left + 40, rect.top + 25));
    rig::play(fmt::format("@{},{} 150ms", x + 70, y + 25));
    EXPECT_EQ(corner(), fmt::format("{},{}", rect.left + 40, rect.top + 25)) << "released";

    // A key ends a drag, and the pointer takes the box no further.
    rig::play(fmt::format("@{},{} +Left 150ms @{},{} 150ms", x + 40, y + 25, x + 50, y + 25));
    EXPECT_BECOMES(corner(), fmt::format("{},{}", rect.left + 50, rect.top + 25));
    rig::type("1");
    ASSERT_BECOMES(input_box_text(), "1");
    rig::play(fmt::format("@{},{} 150ms -Left", x + 90, y + 25));
    EXPECT_EQ(corner(), fmt::format("{},{}", rect.left + 50, rect.top + 25)) << "after the key";
}

// Nothing that a window of the box's thread is sent, by the system or by anyone, enters a move,
// size or menu loop of the default procedure, which would hold the thread until an input that may
// never come: each message goes to every window of that thread, and a key must still reach the box.
TEST_F(InputBoxes, NoWindowOfTheBoxesThreadEntersALoopOfTheSystem) {
    start();
    open_width_formula();
    rig::type("z");  // a letter with values, which the list below the box offers
    ASSERT_SOON(rig::visible_window("VelkaFloatingList"));
    const auto line = input_box_text();
    HWND box = input_box();
    ASSERT_TRUE(box);
    const DWORD thread = GetWindowThreadProcessId(box, nullptr);

    // Its top-level windows, its message-only ones, and the children of both.
    std::vector<HWND> windows;
    const WNDENUMPROC add = [](HWND window, LPARAM list) {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
        return TRUE;
    };
    EnumThreadWindows(thread, add, reinterpret_cast<LPARAM>(&windows));
    for (HWND window = nullptr; (window = FindWindowExW(HWND_MESSAGE, window, nullptr, nullptr));) {
        if (GetWindowThreadProcessId(window, nullptr) == thread) windows.push_back(window);
    }
    for (HWND window : std::vector(windows)) {
        EnumChildWindows(window, add, reinterpret_cast<LPARAM>(&windows));
    }
    std::string classes;
    for (HWND window : windows) {
        wchar_t name[64] = {};
        GetClassNameW(window, name, 64);
        classes += to_utf8(name) + ' ';
    }
    for (const auto* own : {"VelkaFloatingInput ", "Edit ", "VelkaFloatingList "}) {
        ASSERT_TRUE(contains(classes, own)) << classes;
    }

    RECT rect{};
    ASSERT_TRUE(GetWindowRect(box, &rect));
    const LPARAM on_box = MAKELPARAM(rect.left + 6, (rect.top + rect.bottom) / 2);
    const struct {
        const char* name;
        UINT message;
        WPARAM wparam;
        LPARAM lparam;
    } messages[] = {
        {"SC_MOVE", WM_SYSCOMMAND, SC_MOVE, 0},
        {"SC_MOVE from the caption", WM_SYSCOMMAND, SC_MOVE | HTCAPTION, on_box},
        {"SC_SIZE", WM_SYSCOMMAND, SC_SIZE, 0},
        {"SC_KEYMENU", WM_SYSCOMMAND, SC_KEYMENU, ' '},
        {"SC_MOUSEMENU", WM_SYSCOMMAND, SC_MOUSEMENU | HTSYSMENU, on_box},
        {"SC_HSCROLL", WM_SYSCOMMAND, SC_HSCROLL | HTHSCROLL, on_box},
        {"SC_CONTEXTHELP", WM_SYSCOMMAND, SC_CONTEXTHELP, 0},
        {"left press on a caption", WM_NCLBUTTONDOWN, HTCAPTION, on_box},
        {"left double press on a caption", WM_NCLBUTTONDBLCLK, HTCAPTION, on_box},
        {"left press on a border", WM_NCLBUTTONDOWN, HTBOTTOMRIGHT, on_box},
        {"left press on a close box", WM_NCLBUTTONDOWN, HTCLOSE, on_box},
        {"left press on a system menu", WM_NCLBUTTONDOWN, HTSYSMENU, on_box},
        {"right press on a caption", WM_NCRBUTTONDOWN, HTCAPTION, on_box},
        {"right release on a caption", WM_NCRBUTTONUP, HTCAPTION, on_box},
        {"context menu", WM_CONTEXTMENU, 0, on_box},
        {"the taskbar's system menu", 0x0313, 0, on_box},
    };
    std::string typed;
    for (const auto& [name, message, wparam, lparam] : messages) {
        SCOPED_TRACE(name);
        for (HWND window : windows) PostMessageW(window, message, wparam, lparam);
        rig::type("1");
        typed += '1';
        ASSERT_BECOMES(input_box_text(), line + typed);
    }
    ASSERT_TRUE(PostMessageW(box, WM_CLOSE, 0, 0));
    expect_closed();
    repeat_until("Q", "[热键] q → 板件/前板");
}

TEST_F(InputBoxes, TheAlignDialogRunsTheNameThatItShows) {
    start();
    play_until("+Shift Z -Shift", "Duiqi 已打开");
    rig::play("Q Q");
    ASSERT_BECOMES(input_box_text(), "前边-后面");
    rig::play("Enter");
    EXPECT_BECOMES(posted_clicks("箭头右"), 100);
    expect_received("菜单_板件 前边-后面");
    expect_closed();
}

TEST_F(InputBoxes, AFunctionRunsByItselfWhenNoKeyFollows) {
    start();
    play_until("+Shift Z -Shift", "Duiqi 已打开");
    rig::play("Z Z Z");
    ASSERT_BECOMES(input_box_text(), "门开合");
    ASSERT_TRUE(desktop_->prints("[func] ⏰ 超时自动执行"));
    expect_received("Shift+K");
    expect_closed();
}

}  // namespace
}  // namespace velka
