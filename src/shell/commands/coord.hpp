#pragma once

#include <string>
#include <vector>

#include "shell/commands/command.hpp"

// The commands of the coordinate page. Each change is saved to coordinates.json at once, and stays
// in memory when that fails; the engine takes it over at its next reload.
namespace velka::shell {

// --- The target

// Gives its title.
Result<std::string> find_target(App& app);
Result<> activate_target(const App& app);

// --- Coordinates, as [x, y] in the target's client area

// Stores where the cursor is, flashes a red marker there and gives the point.
Result<Json> capture_coordinate(App& app, const std::string& name);
// Flashes a blue marker at the stored point.
Result<> test_coordinate(App& app, const std::string& name);
Result<> set_coordinate(App& app, const std::string& name, config::Coordinate point);
Result<> clear_coordinate(App& app, const std::string& name);
Result<> clear_all_coordinates(App& app);

// --- Settings; numbers are brought into their ranges

Result<> set_cycle_patterns(App& app, CyclePatterns patterns);
Result<> set_preset_text_tab_count(App& app, int count);  // 0 to 10
Result<> set_dialog_alpha(App& app, double alpha);        // 0.1 to 1
Result<> set_click_settings(App& app, const config::ClickSettings& settings);
Result<> set_marker_size(App& app, int size);  // 5 to 50

// --- Profiles. "默认配置" stands for coordinates.json itself.

// In the form of coordinates.json.
Json get_profile(const App& app);
Result<> save_profile(App& app);
std::vector<std::string> list_profiles();
Result<> save_as_profile(const App& app, const FileName& name);
// Makes it the current profile and gives that.
Result<Json> load_profile(App& app, const FileName& name);
Result<> delete_profile(const FileName& name);

}  // namespace velka::shell
