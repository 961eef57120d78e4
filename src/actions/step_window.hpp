#pragma once

#include "base/json_fwd.hpp"
#include "base/result.hpp"
#include "win/window_manager.hpp"

// Finds again the window in which a step was recorded.
namespace velka::actions {

// Its "window_title" is "主窗口" or holds a keyword of the main window's title.
bool step_window_is_main(const win::WindowManagerConfig& config, const Json& step);

// The step's "window_hwnd", which may be long gone; null when it has none.
HWND recorded_handle(const Json& step);

// The window that the step names, by its title or its handle, if that is the target's; else null.
HWND find_step_window_in_target(const win::WindowManager& windows, const Json& step);

// That window; else another program's with the step's title; else the target's current child
// window. It is brought to the front.
Result<HWND> resolve_target_window(win::WindowManager& windows, const Json& step);

// Restores the window and asks for the foreground; a refusal is only noted.
void activate_step_window(HWND window);

}  // namespace velka::actions
