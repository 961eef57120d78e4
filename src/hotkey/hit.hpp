#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "state/hook_event.hpp"

namespace velka::hotkey {

// The category of a digit captured for the batch-attribute window, which types it in itself.
inline constexpr std::string_view DIGIT_CAPTURE_CATEGORY = "批量属性";

// A binding that fired, or a digit captured for the batch-attribute window.
struct HotkeyHit {
    std::string hotkey;
    std::string function;
    std::string category;
    bool repeat = false;     // the key is being held, and this press is the keyboard's own repeat
    bool kept_back = false;  // the hooks kept the key from every window, so no field has it
    // Whom the key was meant for, as the hooks judged it when it went down.
    state::Recipient recipient = state::Recipient::Elsewhere;
    // Whether the keyboard focus was in a text field as the key was matched; asked only for a
    // function that minds text fields. Nothing where it was not asked, or the target could not
    // answer in time: each use then takes the side that sends less.
    std::optional<bool> in_text_field;

    // Where a field stops the hit: an unknown focus may be in one.
    [[nodiscard]] bool may_be_in_text_field() const { return in_text_field.value_or(true); }
    // Where a field is what lets the hit act: an unknown focus is in none.
    [[nodiscard]] bool surely_in_text_field() const { return in_text_field.value_or(false); }
    // Whether the focus could not be judged; a refusal for that reason says so in the log.
    [[nodiscard]] bool focus_unknown() const { return !in_text_field.has_value(); }
};

}  // namespace velka::hotkey
