#include "win/input.hpp"

#include <algorithm>
#include <thread>

#include "os/clipboard.hpp"
#include "os/window_control.hpp"
#include "os/window_info.hpp"
#include "state/flags.hpp"
#include "tests/rig/rig.hpp"
#include "win/window.hpp"

namespace velka::win {
namespace {

TEST(KeyCombo, Parses) {
    using Keys = std::vector<WORD>;
    const std::pair<std::string, std::optional<Keys>> cases[] = {
        {" Ctrl + Shift + A ", Keys{VK_CONTROL, VK_SHIFT, 'A'}},
        {"ctrl++7", Keys{VK_CONTROL, '7'}},
        {"win+\\", Keys{VK_LWIN, VK_OEM_5}},
        {"ctrl+f5", std::nullopt},
        {"ctrl+'", std::nullopt},
        {" + ", std::nullopt}};
    for (const auto& [text, keys] : cases) EXPECT_EQ(parse_key_combo(text), keys) << text;
}

class Input : public testing::Test {
protected:
    // Input lands only in the target.
    Input() { state::TARGET_HWND = window; }
    ~Input() override { state::TARGET_HWND = nullptr; }

    // Waits for the target to have handled all that was sent so far.
    void catch_up() {
        press_key(VK_F13);
        ASSERT_SOON(target.received().ends_with("F13"));
    }

    // How many times the driver has let go of all keys, since this was last asked.
    std::ptrdiff_t releases() {
        catch_up();
        const auto count = std::ranges::count_if(target.events(), [](const auto& event) {
            return event.key == "Q" && !event.down && event.tag == 0;
        });
        target.clear();
        return count;
    }

    rig::Target target;
    HWND window = target.window();
    InputDriver driver;
};

TEST_F(Input, CombosReleaseWhatTheOperatorHoldsAndLeaveNothingDown) {
    rig::play("+Shift +W");
    EXPECT_TRUE(driver.send_key_combo_str("ctrl+alt+b"));
    EXPECT_FALSE(driver.send_key_combo_str("ctrl+f5"));
    driver.send_key_combo(VK_CONTROL, 'C');
    {
        const HeldKey shift(VK_SHIFT);
        press_key('X');
    }
    EXPECT_BECOMES(target.received(), "Ctrl+Alt+B Ctrl+C Shift+X");
    EXPECT_BECOMES(rig::held_keys(), "");
    for (const auto& event : target.events()) {
        EXPECT_TRUE(event.tag == 0 || event.tag == INJECTED_INPUT_TAG) << event.key;
    }
}

TEST_F(Input, TheAltThatWinsTheForegroundIsOurs) {
    os::set_foreground_after_alt(window);
    catch_up();
    std::vector<std::uint64_t> alt_tags;
    for (const auto& event : target.events()) {
        if (event.key == "Alt") alt_tags.push_back(event.tag);
    }
    EXPECT_EQ(alt_tags, std::vector<std::uint64_t>(2, INJECTED_INPUT_TAG));
}

TEST_F(Input, ReleasesAreThrottledUnlessForced) {
    const auto began = Clock::now();
    driver.release_all_keys();
    driver.release_all_keys();
    const bool in_close_succession = Clock::now() - began < 300ms;
    EXPECT_LE(releases(), in_close_succession ? 1 : 2);

    driver.release_all_keys(Release::Forced);
    const auto unthrottled = driver.suspend_throttle();
    driver.release_all_keys();
    driver.release_all_keys();
    EXPECT_EQ(releases(), 3);
}

TEST_F(Input, HeldButtonsAreReleased) {
    rig::play(target.pointer_to({10, 20}) + " +Middle +X2");
    ASSERT_BECOMES(rig::held_keys(), "Middle X2");
    driver.release_mouse_buttons();
    EXPECT_BECOMES(rig::held_keys(), "");
}

std::wstring clipboard_text() {
    if (!OpenClipboard(nullptr)) return L"(busy)";
    const ScopeExit close(CloseClipboard);
    auto* const data = GetClipboardData(CF_UNICODETEXT);
    const auto* const text = data ? static_cast<const wchar_t*>(GlobalLock(data)) : nullptr;
    std::wstring copy = text ? text : L"";
    if (text) GlobalUnlock(data);
    return copy;
}

TEST_F(Input, TypesOnTheKeypadAndPastes) {
    target.set_text("width", "600");
    target.focus("width");
    driver.type_digits_numpad("-1,2.5", true, Caret::Stay);
    ASSERT_BECOMES(target.text("width"), "-12.5");
    driver.type_digits_numpad("3*", false, Caret::Home);
    ASSERT_BECOMES(target.text("width"), "3*-12.5");

    EXPECT_TRUE(driver.input_text_via_clipboard("衣柜🙂", true, Caret::Stay));
    ASSERT_BECOMES(target.text("width"), "衣柜🙂");
    driver.paste_clipboard(false, Caret::End);
    ASSERT_BECOMES(target.text("width"), "衣柜🙂衣柜🙂");
    driver.paste_clipboard(true, Caret::Stay);
    ASSERT_BECOMES(target.text("width"), "衣柜🙂");
}

TEST_F(Input, ABusyClipboardLeavesTheFieldAlone) {
    target.set_text("width", "600");
    target.focus("width");
    ASSERT_TRUE(OpenClipboard(window));
    const ScopeExit close(CloseClipboard);
    EXPECT_FALSE(driver.input_text_via_clipboard("700", true, Caret::End));
    catch_up();
    EXPECT_EQ(target.received(), "F13");
}

TEST_F(Input, ClicksAndDragsInClientCoordinates) {
    SetCursorPos(7, 8);
    EXPECT_TRUE(driver.click_at(window, {10, 20}, {.restore = true}));
    EXPECT_EQ(cursor_pos().x, 7);
    EXPECT_TRUE(driver.click_at(window, {50, 60},
                                {.restore_delay_ms = 50, .double_click = true, .restore = true}));
    ASSERT_BECOMES(cursor_pos().x, 7);
    EXPECT_TRUE(driver.drag_mouse(window, {100, 110}, {205, 90}));
    EXPECT_BECOMES(target.received(),
                   "Left(10,20) Left(50,60) Left(50,60) Left(100,110) to(205,90)");

    target.clear();
    EXPECT_TRUE(driver.click_by_message(window, {300, 310}));
    ASSERT_BECOMES(target.events().size(), 2U);
    EXPECT_EQ(target.events()[0].summary, "Left(300,310)");
}

// Each press is judged where it would land as it is sent. Once one would land in another program,
// the work sends nothing more but its releases, until the next begins.
TEST_F(Input, APressThatWouldLandInAnotherProgramEndsTheWork) {
    const auto other = rig::Target::bystander("别的程序");
    const RECT over = os::window_rect(window).value();
    SetWindowPos(other.window(), HWND_TOP, over.left, over.top, over.right - over.left,
                 over.bottom - over.top, 0);
    other.bring_to_front();
    ASSERT_SOON(GetForegroundWindow() == other.window());
    target.clear();
    begin_work();
    {
        const HeldKey shift(VK_SHIFT);
        press_key('X');
    }
    EXPECT_TRUE(work_refused());
    EXPECT_BECOMES(rig::held_keys(), "");
    // Nor does a paste that may not land take the operator's clipboard, in work refused already
    // or in work that has just begun.
    ASSERT_TRUE(os::Clipboard::open().value().set_text("操作员的"));
    EXPECT_FALSE(driver.input_text_via_clipboard("衣柜", true, Caret::Stay));
    begin_work();
    EXPECT_FALSE(driver.input_text_via_clipboard("衣柜", true, Caret::Stay));
    EXPECT_TRUE(work_refused());
    EXPECT_EQ(clipboard_text(), L"操作员的");
    target.bring_to_front();
    ASSERT_SOON(GetForegroundWindow() == window);
    press_key('Y');
    EXPECT_FALSE(driver.click_at(window, {10, 20}, {}));

    // The click is judged by the window under the pointer, whichever is in front.
    begin_work();
    constexpr UINT IN_PLACE = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    SetWindowPos(other.window(), HWND_TOPMOST, 0, 0, 0, 0, IN_PLACE);
    target.bring_to_front();
    ASSERT_SOON(GetForegroundWindow() == window);
    EXPECT_FALSE(driver.click_at(window, {10, 20}, {}));
    EXPECT_TRUE(work_refused());

    // A window that the work names is where it may go.
    begin_work();
    EXPECT_TRUE(driver.click_at(other.window(), {30, 40}, {}));
    SetWindowPos(other.window(), HWND_NOTOPMOST, 0, 0, 0, 0, IN_PLACE);
    target.bring_to_front();
    ASSERT_SOON(GetForegroundWindow() == window);
    press_key('Z');
    catch_up();
    EXPECT_EQ(target.received(), "Z F13");
    EXPECT_BECOMES(other.received(), "Left(30,40)");
}

TEST_F(Input, NothingIsClickedForAWindowThatIsGone) {
    HWND gone = target.open_dialog("门");
    target.close_dialog("门");
    for (HWND missing : {gone, HWND{}}) {
        EXPECT_FALSE(driver.click_at(missing, {100, 100}, {}));
        EXPECT_FALSE(driver.drag_mouse(missing, {100, 100}, {200, 200}));
        EXPECT_FALSE(driver.click_by_message(missing, {100, 100}));
    }
    catch_up();
    EXPECT_EQ(target.received(), "F13");
}

TEST_F(Input, NothingIsClickedForAMinimisedWindow) {
    target.ask("minimise", "");
    EXPECT_FALSE(driver.click_at(target.window(), {100, 100}, {}));
    EXPECT_FALSE(driver.drag_mouse(target.window(), {100, 100}, {200, 200}));
}

TEST_F(Input, CapsLockIsPressedOnlyToChangeIt) {
    for (const bool on : {true, true, false}) {
        EXPECT_TRUE(set_caps_lock(on));
        EXPECT_BECOMES(target.ask("caps_lock").get<bool>(), on);
    }
    std::jthread([] { rig::play("CapsLock"); }).join();
    ASSERT_BECOMES(target.ask("caps_lock").get<bool>(), true);
    EXPECT_TRUE(set_caps_lock(false));
    catch_up();
    EXPECT_EQ(target.received(), "CapsLock CapsLock CapsLock F13");
}

}  // namespace
}  // namespace velka::win
