#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "runner/handlers/context.hpp"

// What hotkeys and gestures both do.
namespace velka::runner {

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
