#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"

// The record of coordinates.json and of the saved profiles.
namespace velka::config {

// A point in the client area of the target's main window.
struct Coordinate {
    int x = 0;
    int y = 0;

    bool operator==(const Coordinate&) const = default;
};

// The pauses are in seconds.
struct ClickSettings {
    bool restore = true;  // put the cursor back after a click
    double restore_delay = 0.0;
    double delay = 0.05;
    double post_delay = 0.0;

    bool operator==(const ClickSettings&) const = default;
};

// The initial values are those of a key that a file lacks.
struct CoordinateProfile {
    std::map<std::string, Coordinate, std::less<>> coordinates;
    // For a letter key, the texts that it enters in turn.
    std::map<std::string, std::vector<std::string>, std::less<>> cycle_patterns;
    double dialog_alpha = 1.0;
    ClickSettings click_settings;
    int marker_size = 25;
    int preset_text_tab_count = 2;
    Json window_positions = Json::object();
    double window_alpha = 1.0;
    Json extra = Json::object();  // the file's other keys, which are written back

    [[nodiscard]] std::optional<Coordinate> find(std::string_view name) const;
};

// No coordinates, and the usual cycle patterns.
CoordinateProfile default_coordinate_profile();

// One faulty value rejects the whole; the failure's detail names it.
Result<CoordinateProfile> parse_coordinate_profile(std::string_view text);
Result<ClickSettings> click_settings_from_json(const Json& object);
Json coordinate_profile_json(const CoordinateProfile& profile);

// The default profile when coordinates.json is missing or blank.
Result<CoordinateProfile> load_coordinates(const std::filesystem::path& config_dir);

}  // namespace velka::config
