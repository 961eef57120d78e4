#pragma once

#include <optional>
#include <string>

#include "base/json_fwd.hpp"
#include "base/result.hpp"

// The commands with which pages manage their windows. One for a window that is not open does
// nothing. Positions and sizes are physical pixels.
namespace velka::shell {

struct App;
class PageWindow;

// --- The calling window

Result<> set_always_on_top(const PageWindow& window, bool on);
Result<> set_speed_input_expanded(const PageWindow& window, bool expanded);
void close_own_window(const PageWindow& window);
Json own_outer_position(const PageWindow& window);  // {x, y}
Json own_inner_size(const PageWindow& window);      // {width, height}

// --- Other windows

// Shows or hides the coordinate window.
void set_main_visible(const App& app, bool visible);
void close_coord_window(const App& app);
void close_hotkey_window(const App& app);
void show_hint(const App& app, const std::string& text);
void hide_hint(const App& app);

// The outer position and the inner size; stored, and given back, as {x, y, width, height}.
Result<> save_window_position(App& app, const std::string& label, int x, int y, int w, int h);
Json load_window_position(const App& app, const std::string& label);

// --- Small questions

// Whether a window of the target's process is in front.
bool is_velka_foreground(App& app);
// Given once after each request for a tab of the announcements window.
std::optional<std::string> get_initial_tab(App& app);
std::string get_default_api_url();

}  // namespace velka::shell
