#pragma once

#include <string>

#include "base/clock.hpp"

namespace velka::overlays {

// Selects the colour: blue, green, orange, red.
enum class ToastKind { Info, Success, Warning, Error };

// Shows a box above the middle of the screen, below those already there: the title, and the body
// in a line for each of its own. It never takes the focus and fades out by itself. Returns at
// once; any thread may call it.
void show_toast(std::string title, std::string body, ToastKind kind, Millis duration);

// The same for the kind's usual time: 3 s, a warning 5 s, an error 10 s.
void show_toast(std::string title, std::string body, ToastKind kind);

}  // namespace velka::overlays
