#pragma once

#include <optional>
#include <string_view>

#include "base/clock.hpp"
#include "base/shared.hpp"
#include "overlays/formula_input.hpp"

// The hotkey handler's decisions, apart from all that acts on them.
namespace velka::runner {

// What becomes of a function's hotkey while the focus is in a text field of the target.
enum class HotkeyGuard {
    NotAsked,     // the function runs, and nothing asks where the focus is
    MindsFields,  // the function runs, and minds a text field that had the focus at the key
    Allowed,      // its key is not one that is typed
    BlocksKeys,   // the key is taken for typing, unless a mouse button or Win is held with it
};

bool guard_lets_through(HotkeyGuard guard, std::string_view hotkey);

// Whether the focus is asked for as the key is matched: not where the guard lets the key through
// whatever has the focus.
inline bool needs_focus(HotkeyGuard guard, std::string_view hotkey) {
    return guard == HotkeyGuard::MindsFields ||
           (guard == HotkeyGuard::BlocksKeys && !guard_lets_through(guard, hotkey));
}

// Where a function acts. Nothing pressed in a window of Velka's own acts on the target.
enum class Reach {
    Target,
    Velka,             // only on Velka itself: its windows and switches
    CoordinateWindow,  // on the coordinate window while there is one, else on the target
};

// The saved action that "action:<name>" runs.
std::optional<std::string_view> action_name_of(std::string_view function);
// The one character after "文本", which is the key of a preset text.
std::optional<std::string_view> preset_key_of(std::string_view function);

// The formula input that a function opens, and the attribute that it starts with.
std::optional<overlays::FormulaMode> formula_mode_of(std::string_view function);
std::string_view formula_prefill_of(std::string_view function);

inline constexpr auto ESC_DOUBLE_PRESS_TIME = 250ms;

// Tells a double press of Esc from single ones. A press is acted on by whoever takes it out of
// here, so never as both.
class EscPending {
public:
    // True for the second press of a pair; any other press is left pending.
    bool completes_double_press(Clock::time_point now);
    // For when the time for a second press is over: true when there was none.
    bool take_single_press();

private:
    Locked<std::optional<Clock::time_point>> pressed_at_;
};

}  // namespace velka::runner
