#pragma once

#include <windows.h>

#include <cstdint>
#include <variant>

// What the low-level hooks report of the operator's input.
namespace velka::state {

enum class MouseButton : std::uint8_t { Left, Right, Middle, X1, X2 };

// The buttons that can qualify a hotkey.
inline constexpr MouseButton MAIN_BUTTONS[] = {MouseButton::Left, MouseButton::Right,
                                               MouseButton::Middle};

struct KeyHookEvent {
    bool down = false;
    std::uint32_t vk = 0;
    std::uint32_t time = 0;     // the system's tick count
    bool kept_back = false;     // the hooks kept it from every window
    HWND foreground = nullptr;  // the window in front as it was pressed or let go
};

struct MouseHookEvent {
    MouseButton button = MouseButton::Left;
    bool down = false;
    HWND foreground = nullptr;  // the window in front as it was pressed or let go
};

using HookEvent = std::variant<KeyHookEvent, MouseHookEvent>;

}  // namespace velka::state
