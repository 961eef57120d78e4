#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/commands/command.hpp"

// The saved actions, their hotkeys, and the operator's preferred speed factor.
namespace velka::shell {

// 1 when hotkeys.json gives none.
double get_user_speed_factor();
// Brought into 1 to 100. Does nothing while the server has switched the speed function off.
Result<> set_user_speed_factor(double factor);

// Sorted.
Result<std::vector<std::string>> list_actions();
// The file's document as it is.
Result<Json> load_action(const FileName& name);
std::optional<std::string> get_action_hotkey(const FileName& name);
// Binds it in hotkeys.json, instead of the hotkeys that it had there. A blank hotkey is none. The
// server hears of it from the page worker.
Result<> save_action_with_hotkey(App& app, const FileName& name, const std::vector<Json>& steps,
                                 const std::optional<std::string>& hotkey);
// One that does not exist is no failure. Its bindings in hotkeys.json stay. The server hears of it
// from the page worker.
Result<> delete_action_with_hotkey(App& app, const FileName& name);

// In between, and while the action creator is open, the pages are sent "hotkey-captured" and
// "hotkey-mouse-captured". Esc ends it too, with "hotkey-capture-cancelled".
void start_hotkey_capture(App& app);
void stop_hotkey_capture(App& app);

// Fails for a text that could never be pressed; an empty one is no hotkey, and passes.
Result<> check_hotkey(std::string_view text);

}  // namespace velka::shell
