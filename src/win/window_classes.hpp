#pragma once

#include <windows.h>

#include <algorithm>
#include <vector>

#include "win/window_config.hpp"

namespace velka::win {

using WindowList = std::vector<HWND>;

inline bool holds(const WindowList& list, HWND window) {
    return std::ranges::find(list, window) != list.end();
}

// The target's top-level windows other than its main window; one may be in several lists.
struct WindowClasses {
    WindowList main;      // those that could be the current child window
    WindowList special;   // titled exactly "添加板件"
    WindowList exclude;   // matching special_titles, such as file dialogs: never the child window
    WindowList capslock;  // matching capslock_titles
    WindowList stable;    // the last one that winseek found matching stable_titles
};

// The classes when winseek has found this one window, or none.
WindowClasses classify_found_window(HWND window, const WindowManagerConfig& config);
// The classes of all of a process's windows; `stable` stays empty.
WindowClasses classify_process_windows(HWND main_window, DWORD process_id,
                                       const WindowManagerConfig& config);

// Logs the lists while DEBUG_MODE is on.
void log_window_classes(const WindowClasses& classes);

}  // namespace velka::win
