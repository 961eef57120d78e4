#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/clock.hpp"
#include "base/scope_exit.hpp"
#include "base/shared.hpp"
#include "os/input_tag.hpp"

// The one place where input is made. Everything runs on the caller's thread and returns after its
// last pause; nothing keeps two threads' sequences apart, so long ones go on the action queue.
namespace velka::win {

using os::INJECTED_INPUT_TAG;

// Where input lands is judged as each press is sent: a key only while a window of the target's
// process is in front, a button only where the top-level window under the pointer is one, or
// either of the process of the window that the work at hand names. A press that would land
// elsewhere is not sent, nor is any press after it on the same thread until the next piece of work
// begins; releases always go, so that nothing stays held. Lock keys change the keyboard's state
// for every program, which is what they are sent for, and are not judged.
void begin_work();
// Whether a press of the work at hand was refused.
bool work_refused();

// The window that a step of the work at hand names, for as long as it lives.
class [[nodiscard]] MeantFor {
public:
    explicit MeantFor(HWND window);
    MeantFor(const MeantFor&) = delete;
    MeantFor& operator=(const MeantFor&) = delete;
    ~MeantFor();

private:
    HWND before_;
};

// Whether a text written into the control that has the keyboard focus, as through UI Automation,
// would reach whom the work at hand is meant for: judged as a key is, by the window in front. A
// refusal counts as a press of the work that was not sent.
bool may_write_to_focus();

// One tagged event; false when the system refused it, or it was not to land where it would.
bool send_key_event(WORD key, bool up);
// Down, then up.
void press_key(WORD key);

// Holds a key down while it lives.
class [[nodiscard]] HeldKey {
public:
    explicit HeldKey(WORD key) : key_(key) { send_key_event(key_, false); }
    HeldKey(const HeldKey&) = delete;
    HeldKey& operator=(const HeldKey&) = delete;
    ~HeldKey() { send_key_event(key_, true); }

private:
    WORD key_;
};

// Ctrl with a letter, sent in one piece so that no other input gets between.
enum class Chord : WORD { SelectAll = 'A', Paste = 'V' };
void send_chord(Chord chord);

// The virtual keys of a text such as "Ctrl + Shift + A"; nothing for an unknown name or none.
std::optional<std::vector<WORD>> parse_key_combo(std::string_view text);

bool set_clipboard_text(std::string_view text);
// Tries three times; true when Caps Lock is as wanted.
bool set_caps_lock(bool on);

struct ClickTiming {
    std::uint32_t restore_delay_ms = 0;  // waited out on another thread
    std::uint32_t delay_ms = 0;          // before the cursor moves
    std::uint32_t post_delay_ms = 0;
    bool double_click = false;
    bool restore = false;  // put the cursor back afterwards
};

// Where the caret goes before text is entered.
enum class Caret { Stay, Home, End };

// A throttled release is skipped when it closely follows the last throttled one of its kind.
// A forced one always runs, and does not count as the last.
enum class Release { Throttled, Forced };

// Each operation first lets go of the keys or buttons that the operator may still hold.
class InputDriver {
public:
    // Lets go of the modifiers and of the keys that serve as hotkeys. These key-ups are not
    // tagged, so our own hooks learn of them too.
    void release_all_keys(Release release = Release::Throttled);
    void release_mouse_buttons(Release release = Release::Throttled);
    // While the result lives every release is forced, also those that begin an operation.
    [[nodiscard]] auto suspend_throttle() {
        ++throttle_suspensions_;
        return ScopeExit([this] { --throttle_suspensions_; });
    }

    void send_key_combo(WORD modifier, WORD key);
    // False when the text does not parse (no key is pressed then) or an event was refused.
    bool send_key_combo_str(std::string_view text);

    // Types digits and * + - . / on the keypad and skips other characters. Leaves Num Lock on.
    void type_digits_numpad(std::string_view text, bool select_all, Caret caret);
    void paste_clipboard(bool clear_first, Caret caret);
    // False when the clipboard cannot be set, or a key of the paste may not land. Where it could
    // not land as it began, the field and the clipboard are left as they were.
    bool input_text_via_clipboard(std::string_view text, bool clear_first, Caret caret);

    // Points are client coordinates. False, and no click, for a window that is gone or minimised.
    bool click_at(HWND window, POINT point, const ClickTiming& timing);
    bool drag_mouse(HWND window, POINT start, POINT end);
    // Posts the click to the window; the cursor stays where it is.
    bool click_by_message(HWND window, POINT point);

private:
    using LastRun = Locked<std::optional<Clock::time_point>>;

    bool is_due(Release release, LastRun& last_run, Millis gap) const;

    std::atomic<int> throttle_suspensions_ = 0;
    LastRun key_release_last_;
    LastRun mouse_release_last_;
};

}  // namespace velka::win
