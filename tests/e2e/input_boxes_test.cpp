// The formula line, the function lists and the calculators, from the key to the target.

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

// The box's thread is the engine's. A right press on its label whose release went to another
// window, as it does while the thread is busy, must hold neither the box nor every hotkey with it:
// a key typed after it still reaches the box, and a close request closes it.
TEST_F(InputBoxes, ARightPressOnTheLabelReleasedElsewhereLeavesTheBoxFree) {
    start();
    play_until("`", "Jisuan 已打开");
    HWND box = input_box();
    ASSERT_TRUE(box);
    RECT rect{};
    ASSERT_TRUE(GetWindowRect(box, &rect));
    // The label still drags the box.
    rig::play(fmt::format("@{},{} +Left 150ms @{},{} 150ms -Left", rect.left + 6,
                          (rect.top + rect.bottom) / 2, rect.left + 46,
                          (rect.top + rect.bottom) / 2));
    const auto left = [box] {
        RECT now{};
        GetWindowRect(box, &now);
        return now.left;
    };
    EXPECT_BECOMES(left(), rect.left + 40);
    ASSERT_TRUE(GetWindowRect(box, &rect));
    const int below =
        rect.bottom + 60 < GetSystemMetrics(SM_CYSCREEN) ? rect.bottom + 60 : rect.top - 60;
    {
        const os::Handle engine(
            OpenThread(THREAD_SUSPEND_RESUME, FALSE, GetWindowThreadProcessId(box, nullptr)));
        ASSERT_TRUE(engine && SuspendThread(engine.get()) != static_cast<DWORD>(-1));
        rig::play(fmt::format("@{},{} +Right 300ms @{},{} -Right", rect.left + 6,
                              (rect.top + rect.bottom) / 2, rect.left + 6, below));
        ResumeThread(engine.get());
    }
    rig::type("1");
    ASSERT_BECOMES(input_box_text(), "1");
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
