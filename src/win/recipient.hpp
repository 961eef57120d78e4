#pragma once

#include <windows.h>

#include "state/hook_event.hpp"

// Whom the operator's input is meant for, judged on the window that it goes to. Cheap enough for a
// hook procedure: it asks the system only about the one window and its owners.
namespace velka::win {

// The class of Velka's input boxes, which act on the target from in front of it.
inline constexpr auto INPUT_BOX_CLASS = "VelkaFloatingInput";

// By the top-level window of `window`: the target's process, or the ring's, or an input box; else
// any other window of Velka's, or of a process whose window Velka owns (a page's drop-down list).
state::Recipient recipient_of_window(HWND window);

// A key, or a release, by the window in front.
state::Recipient recipient_of_key();

// A press by the top-level window under the pointer, which the press brings to the front.
state::Recipient recipient_of_press(POINT point);

}  // namespace velka::win
