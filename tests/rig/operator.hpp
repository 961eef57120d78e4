#pragma once

#include <windows.h>

#include <string>
#include <string_view>

// Plays the person at the desk. This input carries no tag, so the product takes it for real.
namespace velka::rig {

// Steps, separated by blanks:
//   Q  F2  Enter  Left    press and release a key or a mouse button
//   +Ctrl  -Ctrl          press it; release it
//   WheelUp  WheelDown    turn the wheel one notch
//   @300,200              move the pointer to that screen point
//   150ms                 go on holding for that long
// The buttons are Left, Right, Middle, X1 and X2; the arrow keys are ArrowLeft and so on.
void play(std::string_view script);

// Types with the keys of the layout; what has no key arrives as Unicode input.
void type(std::string_view text);

// The name that scripts use for a virtual key or mouse button.
std::string key_name(int virtual_key);

// The names of all keys and buttons that are down, separated by blanks.
std::string held_keys();

// Whether the pointer follows the hand: it is nudged as the mouse driver would, and put back. What
// `play` sends counts as injected movement, which is never blocked.
bool mouse_is_free();

// A visible top-level window of any program whose class or title is `name`; null when none is.
HWND visible_window(std::string_view name);

// Chooses the item at `position`, from 1, in the menu of the tray icon with that tooltip; position
// 0 clicks the icon itself. False when there is no such icon.
bool use_tray(std::string_view tooltip, int position);

}  // namespace velka::rig
