#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "runner/handlers/context.hpp"

// What hotkeys and gestures both do.
namespace velka::runner {

// Whether the operator is at work in a window of Velka's: a page, a message box, the tray menu, a
// file picker, or a drop-down list of a page. What is pressed there is meant for Velka, never for
// the target. The input boxes are there to act on the target, and the ring menu is a program of
// its own.
bool own_window_in_front();

// Never waits; a job that does not fit is dropped. The name is for the log.
void queue_job(const HotkeyContext& context, std::string name,
               std::function<void(const HotkeyContext& context)> job);

// Clicks the target's delete button and confirms.
void delete_selected_part(actions::ActionContext& actions);

// Brings the window to the front and gives it Enter, in the way that is configured.
void confirm_window(const HotkeyContext& context, HWND window);

// Asks the target's child window to close, without waiting. Gives that window, or null.
HWND close_child_window(win::WindowManager& windows);

}  // namespace velka::runner
