#pragma once

#include <string>
#include <string_view>

// Which windows there are, and what opening and closing each of them sets in motion.
namespace velka::shell {

struct App;

namespace label {
inline constexpr std::string_view COORD = "coord";
inline constexpr std::string_view HINT = "hint";
inline constexpr std::string_view HOTKEY = "hotkey";
inline constexpr std::string_view SETTINGS = "settings";
inline constexpr std::string_view SPEED_INPUT = "speed_input";
inline constexpr std::string_view ACTION_CREATOR = "action_creator";
inline constexpr std::string_view LOGIN = "login";
}  // namespace label

// Pauses them while a window that pauses them is open, and lets them go otherwise.
void recount_hotkey_pause(const App& app);

// Builds the window, or brings it to the front when it is open. An unknown label does nothing.
// Without `focus` it is shown where the operator sees it, but the focus stays where it was.
void open_app_window(App& app, std::string_view label, bool focus = true);

// Opens the announcements window on a tab. Only with `focus` does it pause the hotkeys and let go
// of what the operator holds, as the other windows that pause them do when they open.
void show_login_window(App& app, const std::string& tab, bool focus);
// The operator has turned to the announcements window that popped up without the focus.
void login_window_turned_to(App& app);

// --- The engine's callbacks. Any thread may call them, and none waits for the windows.

// As open_app_window, but the coordinate window is closed when it is visible.
void open_window_by_label(App& app, std::string_view label);
// Each hands its key to the coordinate page; false when that is not open.
bool forward_esc_pressed(App& app);
bool forward_f1_pressed(App& app);

}  // namespace velka::shell
