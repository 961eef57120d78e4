#pragma once

#include <functional>

#include "base/shared.hpp"

// Slots through which code reaches what another part of the program built.
namespace velka::state {

// Releases all keys, then all mouse buttons, through the engine's input driver.
inline OnceSlot<std::function<void()>> RELEASE_INPUT_CALLBACK;

}  // namespace velka::state
