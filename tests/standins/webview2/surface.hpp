#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "base/json_fwd.hpp"

// For a person who tries the program: Chromium's pictures in the window, and their input back.
namespace velka::rig {

void paint_frame(HWND window, const std::string& base64_image);

// The parameters of the DevTools command that repeats this mouse or key message, if it is one.
std::optional<Json> input_of(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace velka::rig
