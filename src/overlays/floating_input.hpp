#pragma once

#include <windows.h>

#include <memory>
#include <string_view>

#include "base/result.hpp"
#include "overlays/input_mode.hpp"

// The small box at the cursor: a title, one line of text and a list of candidates below it.
// All of this is called on the thread that made the box, which must dispatch its messages. The box
// also closes by itself, and these functions do nothing for one that is gone.
namespace velka::overlays {

// Makes the box, still hidden, and sets OVERLAY_ACTIVE, which the caller clears once it is gone.
Result<HWND> create_floating_input(std::unique_ptr<InputMode> mode);

// Shows it at a screen point, kept inside the work area, and takes the keyboard.
void show_floating_input_at(HWND window, int x, int y);
void destroy_floating_input(HWND window);
// May be asked from any thread.
bool is_floating_input(HWND window);

// Gives the keyboard focus back to its text box, unless that has it.
void focus_floating_input(HWND window);
// Types the text at the caret, as keys that reached the box would.
void type_into_floating_input(HWND window, std::string_view text);
// Replaces the text and puts the caret at its end.
void set_floating_input_text(HWND window, std::string_view text);
// For the box and its list; kept between 0.1 and 1.
void set_floating_input_alpha(HWND window, double opacity);

}  // namespace velka::overlays
