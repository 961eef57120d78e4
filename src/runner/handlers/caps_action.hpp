#pragma once

namespace velka::runner {

enum class CapsAction { Noop, TurnOn, TurnOff };

// What a click in the target finds.
struct CapsSituation {
    bool has_window = false;  // one in which names are typed is open
    bool caps_on = false;
    bool has_attribute_window = false;
    bool is_text_edit = false;
};

// Caps Lock keeps the input method out of the hotkeys' way: it is on, except for typing in those
// windows.
constexpr CapsAction decide_caps(const CapsSituation& now) {
    if (now.caps_on)
        return now.has_window && now.is_text_edit ? CapsAction::TurnOff : CapsAction::Noop;
    const bool turn_on = now.has_attribute_window ? !now.is_text_edit : !now.has_window;
    return turn_on ? CapsAction::TurnOn : CapsAction::Noop;
}

}  // namespace velka::runner
