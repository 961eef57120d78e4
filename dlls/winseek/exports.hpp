#pragma once

#include <windows.h>

// winseek.dll finds, activates and moves other programs' windows. It keeps no state. Texts are
// UTF-8; keywords match as parts of a text, without regard to ASCII case, and null ones are
// skipped. A handle that is no window gives null or 0 and changes nothing.
extern "C" {

struct WinseekWindowInfo {
    HWND hwnd;
    char title[256];  // this and the class name stay empty when they do not fit
    char class_name[256];
    DWORD pid;
    DWORD visible;
    DWORD minimized;
};
static_assert(sizeof(WinseekWindowInfo) == 536);

// The hindmost shown window with a system menu in the process of `main`, other than `main`.
// `exclude` applies to its title and its class; `include`, if any, to a title that is not empty.
HWND find_active_child_window(HWND main, void* reserved, const char* const* exclude,
                              int exclude_count, const char* const* include,
                              unsigned include_count) noexcept;
// Likewise, but the foreground window comes first and only titles are excluded.
HWND find_child_window_background(HWND main, const char* const* exclude,
                                  int exclude_count) noexcept;
// The frontmost visible window whose title holds the text.
HWND find_window_by_title(const char* text) noexcept;

int get_window_info(HWND window, WinseekWindowInfo* out) noexcept;
int get_window_fast_info(HWND window, int* pid, int* visible, int* minimized) noexcept;
DWORD get_process_id(HWND window) noexcept;
// Cut to `size` - 1 bytes, even within a character.
void get_window_title(HWND window, char* buffer, int size) noexcept;

// Visible, not minimised and in the process of `main`.
int is_window_valid_for_background(HWND window, HWND main) noexcept;
// That, and not excluded by its title.
int is_window_valid_extended(HWND window, HWND main, const char* const* exclude,
                             int exclude_count) noexcept;
// The first that holds: 1 it is in the process `pid`, 2 it is `main`, 3 it is in main's process.
int check_window_belongs_to_process(HWND window, HWND main, int pid) noexcept;

// Refuses a window that is hidden or minimised.
int activate_window(HWND window) noexcept;
void move_window_to_mouse_right(HWND window) noexcept;
}
