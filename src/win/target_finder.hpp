#pragma once

#include <windows.h>

#include <atomic>

namespace velka::win {

// Finds the target's main window for the shell, also while the engine has not bound it.
class TargetFinder {
public:
    // The first that exists of: `engine_target` (null without an engine), the window found last,
    // the frontmost main window of the target program. Null when there is none.
    HWND find_target_window(HWND engine_target);

    // The window found last; it may be gone.
    [[nodiscard]] HWND cached() const { return cached_; }
    void remember(HWND window) { cached_ = window; }

private:
    std::atomic<HWND> cached_ = nullptr;
};

// Searches afresh: visible, titled with both of the target's words, and owned by its program.
HWND search_target_window();

}  // namespace velka::win
