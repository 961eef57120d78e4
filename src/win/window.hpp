#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/window_info.hpp"

// Tests, searches and activation that need no window manager. A search that finds nothing gives
// a null handle. Titles, class names and process ids are read with os/window_info.hpp.
namespace velka::win {

using Keywords = std::vector<std::string>;

// The title holds one of the keywords, letter case included; an empty keyword is in every title.
bool title_matches(std::string_view title, const Keywords& keywords);

bool has_close_button(HWND window);
// "Panelorix.exe", or "unknown" when the process cannot be asked.
std::string process_image_name(DWORD process_id);
// (0, 0) when it cannot be read.
POINT cursor_pos();
// Nothing when the window is null, gone or minimised.
std::optional<POINT> client_to_screen(HWND window, POINT point);

// The frontmost visible top-level window whose title holds the text.
HWND find_visible_window_by_title(std::string_view text);

// Three ever more insistent attempts of 30 ms each; true when the window is in front at the end.
bool set_foreground_with_retry(HWND window);
void set_foreground_if_window(HWND window);

}  // namespace velka::win
