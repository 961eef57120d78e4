#include "config/default_files.hpp"

#include "base/files.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "build_settings.hpp"
#include "config/config_dir.hpp"
#include "config/coordinates.hpp"
#include "config/json_record.hpp"
#include "config/key_presets.hpp"
#include "config/net_policy.hpp"
#include "config/settings.hpp"
#include "os/door.hpp"

namespace velka::config {
namespace {

// Colours are red, green, blue and alpha.
constexpr std::string_view DEFAULT_RADIAL_MENU = R"json({
  "use_dll": true,
  "scale_factor": 0.7,
  "theme": "light",
  "enable_animation": true,
  "fade_speed": 1,
  "window_mode": "radial",
  "colors": {
    "background": [255, 255, 255, 250],
    "center_circle": [255, 255, 255, 245],
    "center_hover": [199, 226, 230, 245],
    "sector_normal": [255, 255, 255, 250],
    "sector_hover": [180, 220, 230, 220],
    "sector_selected": [180, 220, 230, 220],
    "sector_border": [100, 120, 245, 100],
    "text_color": [100, 150, 255, 255],
    "center_text": [100, 100, 100, 255],
    "highlight": [59, 154, 237, 245],
    "highlight_light": [173, 216, 230, 245],
    "center_border": [138, 202, 220, 205],
    "outer_ring": [255, 255, 255, 245],
    "outer_ring_border": [100, 120, 245, 100]
  },
  "sector_icons": {},
  "border_width": 0.4,
  "font_size": 15,
  "font_weight": 60,
  "drawing_quality": "high",
  "icon_quality": "high",
  "antialiasing": true,
  "text_shadow": false,
  "shadow_blur": 2,
  "icon_size_factor": 1.1,
  "text_rendering": "normal",
  "pixels_per_segment": 2.0,
  "max_segments": 150,
  "min_segments": 8,
  "enable_ring4": false,
  "ring4_sectors": 8,
  "sector_actions": {},
  "action_icon_bindings": {}
})json";

// The configuration folder's own file, written there and only there.
Result<> write_json_in_folder(const fs::path& path, const Json& content) {
    return os::write_json_below(path.parent_path(), path.filename(), content);
}

void write_if_missing(const fs::path& path, const Json& content) {
    if (path_exists(path) || !write_json_in_folder(path, content)) return;
    print_line("📝 已生成默认 {}", path_text(path.filename()));
}

// The damaged file is kept beside the new one, and renewed only once it is out of the way.
void replace_damaged_radial_menu(const fs::path& path) {
    const auto folder = os::Door::open(path.parent_path());
    const auto moved = folder ? folder->rename(path.filename(), unused_bad_path(path).filename())
                              : fail(folder.error());
    if (!moved) {
        print_line("⚠️ radial_menu_config.json 解析失败，无法移开: {}", moved.error());
        return;
    }
    print_line("⚠️ radial_menu_config.json 解析失败，将重新生成");
    std::ignore = folder->write_json(path.filename(), default_radial_menu_config());
}

void complete_radial_menu(const fs::path& path, Json document) {
    const auto own_count = document.size();
    const Json defaults = default_radial_menu_config();
    for (const auto& [key, value] : defaults.items()) document.emplace(key, Json(value));
    const auto added = document.size() - own_count;
    if (added > 0 && write_json_in_folder(path, document)) {
        print_line("📝 radial_menu_config.json 已补全 {} 个缺失键", added);
    }
}

}  // namespace

void write_default_config_files(const fs::path& config_dir) {
    write_if_missing(config_dir / SETTINGS_FILE, default_settings());
    write_if_missing(config_dir / COORDINATES_FILE,
                     coordinate_profile_json(default_coordinate_profile()));
    write_if_missing(config_dir / KEY_PRESETS_FILE, default_key_presets());
    ensure_radial_menu_config(config_dir / RADIAL_MENU_FILE);
    write_if_missing(config_dir / SERVER_CONFIG_FILE,
                     {{"server_url", default_api_base_url()},
                      {"web_url", fmt::format("https://{}/", SERVER_HOST)}});
    write_if_missing(config_dir / USER_CONFIG_FILE,
                     {{"ws_url", default_api_base_url()}, {"ws_native_url", default_ws_url()}});
}

Json default_radial_menu_config() {
    return parse_json(DEFAULT_RADIAL_MENU).value();
}

void ensure_radial_menu_config(const fs::path& path) {
    if (!path_exists(path)) {
        if (write_json_in_folder(path, default_radial_menu_config())) {
            print_line("📝 已生成完整 radial_menu_config.json（与圆盘菜单程序和库对齐）");
        }
        return;
    }
    const auto text = read_text_file(path);
    if (!text) return;
    auto document = parse_json(*text);
    if (!document) {
        replace_damaged_radial_menu(path);
    } else if (document->is_object()) {
        complete_radial_menu(path, std::move(*document));
    }
}

}  // namespace velka::config
