#pragma once

#include <functional>
#include <string_view>

#include "base/shared.hpp"

// Slots through which code reaches what another part of the program built.
namespace velka::state {

// Releases all keys, then all mouse buttons, through the engine's input driver.
inline OnceSlot<std::function<void()>> RELEASE_INPUT_CALLBACK;

// Does nothing before the engine has its input driver.
inline void release_input() {
    if (const auto* release = RELEASE_INPUT_CALLBACK.get()) (*release)();
}

// --- Filled by the shell before the engine starts, and empty without a shell

// Opens "hotkey", "settings", "speed_input" or "action_creator", or toggles "coord".
inline OnceSlot<std::function<void(std::string_view label)>> OPEN_WINDOW_CALLBACK;
// True when the coordinate window has taken the key.
inline OnceSlot<std::function<bool()>> ESC_PRESSED_CALLBACK;
inline OnceSlot<std::function<bool()>> F1_PRESSED_CALLBACK;
// Takes the JSON text of a pushed announcement.
inline OnceSlot<std::function<void(std::string_view json)>> ANNOUNCEMENT_CALLBACK;

}  // namespace velka::state
