#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Facts about any program's windows and processes. One that is gone gives empty answers.
namespace velka::os {

std::string window_title(HWND window);
std::string window_class(HWND window);
DWORD window_process_id(HWND window);
// A window of this program's, or one that such a window owns: a page's drop-down list belongs to
// the browser's process.
bool belongs_to_this_program(HWND window);
// Whether a window of this program's is among the owners of `top_level`, within a bound.
bool owned_by_this_program(HWND top_level);
std::optional<RECT> window_rect(HWND window);
// From the front to the back, hidden ones included.
std::vector<HWND> top_level_windows();

// The frontmost of them that passes the test, or null.
template <typename Test>
HWND find_top_level_window(Test passes) {
    for (HWND window : top_level_windows()) {
        if (passes(window)) return window;
    }
    return nullptr;
}

// A handle as log lines show it: "0x1A2B".
std::string handle_text(HWND window);

std::filesystem::path process_image_path(DWORD process_id);

struct ProcessEntry {
    DWORD id = 0;
    std::string image_name;  // "Panelorix.exe"
};
std::vector<ProcessEntry> running_processes();

}  // namespace velka::os
