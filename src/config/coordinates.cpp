#include "config/coordinates.hpp"

#include "base/files.hpp"
#include "base/text.hpp"
#include "config/config_dir.hpp"
#include "config/json_record.hpp"
#include "os/door.hpp"

namespace velka::config {
namespace {

using Texts = std::vector<std::string>;

std::optional<Coordinate> as_coordinate(const Json& value) {
    if (!value.is_array() || value.size() != 2) return std::nullopt;
    const auto x = as_int(value[0]);
    const auto y = as_int(value[1]);
    if (!x || !y) return std::nullopt;
    return Coordinate{*x, *y};
}

std::optional<Texts> as_texts(const Json& value) {
    const auto is_text = [](const Json& element) { return element.is_string(); };
    if (!value.is_array() || !std::all_of(value.begin(), value.end(), is_text)) return std::nullopt;
    return value.get<Texts>();
}

Result<CoordinateProfile> profile_from_json(const Json& object) {
    CoordinateProfile profile;
    RecordReader reader(object);
    profile.extra = object;
    const auto take = [&](const char* key, auto& value, auto convert) {
        reader.read(key, value, convert);
        if (profile.extra.is_object()) profile.extra.erase(key);
    };
    take("coordinates", profile.coordinates, as_map<decltype(profile.coordinates), as_coordinate>);
    take("cycle_patterns", profile.cycle_patterns,
         as_map<decltype(profile.cycle_patterns), as_texts>);
    take("dialog_alpha", profile.dialog_alpha, as_number);
    take("click_settings", profile.click_settings, click_settings_from_json);
    take("marker_size", profile.marker_size, as_int);
    take("preset_text_tab_count", profile.preset_text_tab_count, as_int);
    take("window_positions", profile.window_positions, as_object);
    take("window_alpha", profile.window_alpha, as_number);
    return reader.finish(std::move(profile));
}

}  // namespace

std::optional<Coordinate> CoordinateProfile::find(std::string_view name) const {
    const auto found = coordinates.find(name);
    if (found == coordinates.end()) return std::nullopt;
    return found->second;
}

CoordinateProfile default_coordinate_profile() {
    CoordinateProfile profile;
    profile.cycle_patterns = {
        {"z", Texts{"-0.1", "0.1", "1"}},
        {"x", Texts{"-20", "20"}},
        {"c", Texts{"0", "18", "-18"}},
        {"f", Texts{"9", "15", "18"}},
    };
    return profile;
}

Result<CoordinateProfile> parse_coordinate_profile(std::string_view text) {
    const auto record = parse_record(
        text,
        {"coordinates", "cycle_patterns", "dialog_alpha", "click_settings", "marker_size",
         "preset_text_tab_count", "window_positions", "window_alpha", "click_settings.restore",
         "click_settings.restore_delay", "click_settings.delay", "click_settings.post_delay"});
    if (!record) return fail(record.error());
    return profile_from_json(*record);
}

Result<ClickSettings> click_settings_from_json(const Json& object) {
    ClickSettings settings;
    RecordReader reader(object);
    reader.read("restore", settings.restore, as_bool);
    reader.read("restore_delay", settings.restore_delay, as_number);
    reader.read("delay", settings.delay, as_number);
    reader.read("post_delay", settings.post_delay, as_number);
    return reader.finish(settings);
}

Json coordinate_profile_json(const CoordinateProfile& profile) {
    Json coordinates = Json::object();
    for (const auto& [name, point] : profile.coordinates) coordinates[name] = {point.x, point.y};
    const ClickSettings& click = profile.click_settings;

    Json object = {
        {"coordinates", coordinates},
        {"cycle_patterns", profile.cycle_patterns},
        {"dialog_alpha", profile.dialog_alpha},
        {"click_settings",
         {{"restore", click.restore},
          {"restore_delay", click.restore_delay},
          {"delay", click.delay},
          {"post_delay", click.post_delay}}},
        {"marker_size", profile.marker_size},
        {"preset_text_tab_count", profile.preset_text_tab_count},
        {"window_positions", profile.window_positions},
        {"window_alpha", profile.window_alpha},
    };
    for (const auto& [key, value] : profile.extra.items()) object.emplace(key, Json(value));
    return object;
}

Result<CoordinateProfile> load_coordinates(const fs::path& config_dir) {
    const auto path = config_dir / COORDINATES_FILE;
    const auto text = read_text_file(path);
    if (!text && text.error().is_not_found()) return default_coordinate_profile();
    if (!text) return fail(text.error());
    if (trim(*text).empty()) return default_coordinate_profile();

    auto profile = parse_coordinate_profile(*text);
    if (!profile) return fail_to_parse(path, profile.error());
    return profile;
}

}  // namespace velka::config
