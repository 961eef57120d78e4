#pragma once

#include <windows.h>

namespace velka::rig {

// Prints one JSON line if the message is a key, a button or a wheel notch; see rig::InputEvent.
void report_input(const MSG& message, HWND main_window);

}  // namespace velka::rig
