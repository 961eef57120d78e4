#pragma once

#include <windows.h>

// Moving other programs' windows and bringing them to the front.
namespace velka::os {

bool is_minimized(HWND window);
void restore_if_minimized(HWND window);
bool has_system_menu(HWND window);

// Two ways past the system's refusal to give the foreground away; each is false when refused too.
// The first shares the input of the foreground window's thread, the second taps Alt. That Alt is
// tagged, or our hooks and the target would take it for the operator's.
bool set_foreground_attached(HWND window);
bool set_foreground_after_alt(HWND window);

// Right of the cursor and centred in height. The result may lie partly off the screen.
POINT position_right_of_cursor(POINT cursor, SIZE window, SIZE screen);
// Moves the window there, on the primary screen, without activating it.
void move_right_of_cursor(HWND window, POINT cursor);

}  // namespace velka::os
