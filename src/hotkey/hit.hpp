#pragma once

#include <windows.h>

#include <string>
#include <string_view>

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
    // The window in front as the key went down, which the key was meant for however late the hit
    // is taken.
    HWND foreground = nullptr;
};

}  // namespace velka::hotkey
