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
    // function that minds text fields.
    std::optional<bool> in_text_field;
};

}  // namespace velka::hotkey
