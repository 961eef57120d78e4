#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "runner/handlers/context.hpp"

// What hotkeys and gestures both do.
namespace velka::runner {

// Whether the window that was in front as a key or button was pressed is one where the operator is
// at work in Velka: a page, a message box, the tray menu, a file picker, or a drop-down list of a
// page. What is pressed there is meant for Velka, never for the target, even when the target has
// come to the front by the time that it is handled; so it is judged by the window that the hooks
// or the polling saw then, never by the foreground of now. The input boxes are there to act on the
// target, and the ring menu is a program of its own.
bool pressed_in_own_window(HWND foreground);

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
