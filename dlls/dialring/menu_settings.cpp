#include "dlls/dialring/menu_settings.hpp"

#include <cstdlib>
#include <utility>

#include "base/text.hpp"
#include "os/door.hpp"
#include "os/system.hpp"

namespace velka::dialring {
namespace {

constexpr std::string_view DEFAULT_CONFIG = R"({
    "scale_factor": 0.8, "theme": "light", "enable_animation": true, "fade_speed": 1,
    "window_mode": "dialog", "sector_icons": {}, "border_width": 0.4, "font_size": 14,
    "font_weight": 50, "drawing_quality": "high", "icon_quality": "high", "antialiasing": true,
    "text_shadow": false, "shadow_blur": 2, "icon_size_factor": 1.0, "text_rendering": "normal",
    "pixels_per_segment": 2.0, "max_segments": 150, "min_segments": 8, "enable_ring4": false,
    "ring4_sectors": 8,
    "colors": {
        "background": [255, 255, 255, 250],      "center_circle": [255, 255, 255, 245],
        "center_hover": [199, 226, 230, 245],    "sector_normal": [255, 255, 255, 250],
        "sector_hover": [180, 220, 230, 220],    "sector_selected": [180, 220, 230, 220],
        "sector_border": [100, 120, 245, 100],   "text_color": [100, 150, 255, 255],
        "center_text": [100, 100, 100, 255],     "highlight": [59, 154, 237, 245],
        "highlight_light": [173, 216, 230, 245], "center_border": [138, 202, 220, 205],
        "outer_ring": [255, 255, 255, 245],      "outer_ring_border": [100, 120, 245, 100]
    }
})";

// Hosts and their editors may put a byte-order mark in front.
Result<Json> parse_host_json(std::string_view text) {
    constexpr std::string_view MARK = "\xEF\xBB\xBF";
    return parse_json(text.substr(text.starts_with(MARK) ? MARK.size() : 0));
}

Json build_default_radial_config() {
    return parse_json(DEFAULT_CONFIG).value();
}

// By way of the JSON type that keeps its members in a sorted map.
Json with_sorted_keys(const Json& value) {
    return nlohmann::json(value);
}

std::string file_form(const Json& value) {
    return replace_all(pretty_json(with_sorted_keys(value)), "\n", "\r\n");
}

// A file that cannot be created shows up as missing when it is loaded.
void ensure_config_file(const fs::path& path) {
    if (path.empty() || path_exists(path)) return;
    std::ignore = os::write_below(path.parent_path(), path.filename(),
                                  file_form(build_default_radial_config()));
}

std::string action_name_from_path(std::string_view path) {
    const auto file_name = path.substr(path.find_last_of("/\\") + 1);
    return std::string(file_name.substr(0, file_name.rfind('.')));
}

std::string actions_folder(const std::vector<RadialAction>& actions) {
    const std::string first = actions.empty() ? "" : actions.front().file;
    const auto separator = first.find_last_of("/\\");
    if (separator == std::string::npos) return path_text(os::program_folder() / "actions");
    return first.substr(0, separator);
}

// The number that a key starts with.
std::optional<int> leading_integer(const std::string& key) {
    char* end = nullptr;
    const long long number = std::strtoll(key.c_str(), &end, 10);
    if (end == key.c_str() || !std::in_range<int>(number)) return std::nullopt;
    return static_cast<int>(number);
}

}  // namespace

MenuSettings::MenuSettings(std::string_view config_path, const Callbacks& callbacks)
    : callbacks_(callbacks), logged_path_(config_path) {
    if (config_path.empty()) {
        config_path_ = os::program_folder() / "radial_menu_config.json";
        logged_path_ = os::encode_code_page(os::GBK, path_text(config_path_));
    } else if (is_valid_utf8(config_path)) {
        config_path_ = to_path(config_path);
    }
    ensure_config_file(config_path_);
    load_radial_config();
}

void MenuSettings::load_radial_config() {
    config_ = build_default_radial_config();
    const auto content = read_file(config_path_).value_or("");
    if (content.empty()) {
        callbacks_.report("外部配置文件不存在，使用默认配置: ", logged_path_);
    } else if (auto parsed = parse_host_json(content)) {
        config_ = std::move(*parsed);
        callbacks_.report("已加载外部配置: ", logged_path_);
    } else {
        callbacks_.report("解析外部配置失败: ", parsed.error().detail);
    }
}

void MenuSettings::add_action(std::string_view file, std::string_view name) {
    actions_.push_back(
        {std::string(file), name.empty() ? action_name_from_path(file) : std::string(name)});
}

bool MenuSettings::set_actions_from_json(std::string_view text) {
    if (const auto replaced = replace_actions(text); !replaced) {
        callbacks_.report("解析动作 JSON 失败: ", replaced.error().detail);
        return false;
    }
    callbacks_.report(fmt::format("设置动作列表，共 {} 个", actions_.size()));
    return true;
}

Result<> MenuSettings::replace_actions(std::string_view text) {
    const auto list = parse_host_json(text);
    if (!list) return fail(list.error());
    actions_.clear();
    if (!list->is_array()) return {};
    for (const Json& element : *list) {
        for (const char* key : {"file", "name"}) {
            if (element.contains(key) && !element[key].is_string()) {
                return fail("\"{}\" must be string, but is {}", key, element[key].type_name());
            }
        }
        add_action(element.is_string() ? element.get<std::string>()
                                       : text_member(element, "file").value_or(""),
                   text_member(element, "name").value_or(""));
    }
    return {};
}

bool MenuSettings::set_sector_icons_from_json(std::string_view text) {
    const auto parsed = parse_host_json(text);
    if (!parsed) return false;
    sector_icons_.clear();
    const Json table = with_sorted_keys(*parsed);
    for (const auto& [key, path] : table.items()) {
        const auto sector = leading_integer(key);
        if (!sector || !path.is_string()) return false;
        set_sector_icon(*sector, path.get<std::string>());
    }
    return true;
}

std::string MenuSettings::launch_config() const {
    Json document = config_.is_object() ? config_ : build_default_radial_config();
    document["action_files"] = Json::array();
    for (const auto& [file, name] : actions_) {
        document["action_files"].push_back({{"file", file},
                                            {"name", name},
                                            {"filename", name.empty() ? "" : name + ".json"},
                                            {"filepath", file}});
    }
    document["actions_dir"] = actions_folder(actions_);
    if (!sector_icons_.empty()) document["sector_icons"] = Json::object();
    for (const auto& [sector, path] : sector_icons_) {
        document["sector_icons"][std::to_string(sector)] = path;
    }
    document["debug_mode"] = debug_mode_;
    return file_form(document);
}

}  // namespace velka::dialring
