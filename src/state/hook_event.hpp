#pragma once

#include <cstdint>
#include <variant>

// What the low-level hooks report of the operator's input. Times are the system's, in milliseconds.
namespace velka::state {

enum class MouseButton : std::uint8_t { Left = 1, Right, Middle, X1, X2 };

struct KeyHookEvent {
    bool down = false;
    std::uint32_t vk = 0;
    std::uint32_t time = 0;
};

struct MouseHookEvent {
    MouseButton button = MouseButton::Left;
    bool down = false;
};

using HookEvent = std::variant<KeyHookEvent, MouseHookEvent>;

}  // namespace velka::state
