#include "apps/dialpop/menu_config.hpp"

#include <algorithm>
#include <type_traits>

#include "apps/dialpop/protocol.hpp"
#include "base/json.hpp"

namespace velka::dialpop {
namespace {

// Far beyond any useful setting; keeps the painter's arithmetic from overflowing.
constexpr double NUMBER_LIMIT = 10'000;

struct ColorRow {
    const char* key;
    Color ColorTable::* color;
    Color light;
    Color dark;
};

constexpr ColorRow COLOR_ROWS[] = {
    {"background", &ColorTable::background, {255, 255, 255, 245}, {0, 0, 0, 245}},
    {"center_circle", &ColorTable::center_circle, {255, 255, 255, 255}, {50, 50, 50, 255}},
    {"center_hover", &ColorTable::center_hover, {173, 216, 230, 255}, {70, 70, 70, 255}},
    {"sector_normal", &ColorTable::sector_normal, {255, 255, 255, 245}, {60, 60, 60, 255}},
    {"sector_hover", &ColorTable::sector_hover, {173, 216, 230, 255}, {100, 150, 200, 255}},
    {"sector_selected", &ColorTable::sector_selected, {173, 216, 230, 255}, {100, 150, 200, 255}},
    {"sector_border", &ColorTable::sector_border, {173, 216, 230, 200}, {100, 100, 100, 200}},
    {"text_color", &ColorTable::text_color, {59, 154, 237, 255}, {220, 220, 220, 255}},
    {"center_text", &ColorTable::center_text, {100, 100, 100, 255}, {180, 180, 180, 255}},
    {"highlight", &ColorTable::highlight, {59, 154, 237, 255}, {100, 150, 200, 255}},
    {"highlight_light", &ColorTable::highlight_light, {173, 216, 230, 255}, {100, 150, 200, 255}},
    {"center_border", &ColorTable::center_border, {220, 220, 220, 220}, {120, 120, 120, 255}},
    {"outer_ring", &ColorTable::outer_ring, {255, 255, 255, 245}, {100, 150, 200, 100}},
    {"outer_ring_border",
     &ColorTable::outer_ring_border,
     {173, 216, 230, 200},
     {100, 150, 200, 100}},
};

// Leaves `setting` as it is unless the object has the key with a value of the setting's type.
template <typename T>
void read_setting(const Json& object, const char* key, T& setting) {
    const Json& value = member(object, key);
    if constexpr (std::is_same_v<T, bool>) {
        if (value.is_boolean()) setting = value.get<bool>();
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (value.is_string()) setting = value.get<std::string>();
    } else if (std::is_integral_v<T> ? value.is_number_integer() : value.is_number()) {
        setting = static_cast<T>(std::clamp(value.get<double>(), -NUMBER_LIMIT, NUMBER_LIMIT));
    }
}

ColorTable load_theme(std::string_view name) {
    ColorTable table;
    for (const ColorRow& row : COLOR_ROWS) table.*row.color = name == "dark" ? row.dark : row.light;
    return table;
}

// Merges over the light set, whatever the theme.
Result<ColorTable> colors_from_config(const Json& colors) {
    ColorTable table = load_theme("light");
    for (const ColorRow& row : COLOR_ROWS) {
        const Json& list = member(colors, row.key);
        if (!list.is_array() || list.size() < 3 || list.size() > 4) continue;
        if (!std::ranges::all_of(list, &Json::is_number_integer)) {
            return fail("颜色分量必须是整数: {}", row.key);
        }
        const auto component = [&list](std::size_t index) {
            if (index == list.size()) return 255;
            return static_cast<int>(std::clamp(list[index].get<double>(), 0.0, 255.0));
        };
        table.*row.color = {component(0), component(1), component(2), component(3)};
    }
    return table;
}

Result<ColorTable> read_colors(const Json& document) {
    const Json& colors = member(document, "colors");
    if (colors.is_object() && !colors.empty()) return colors_from_config(colors);
    std::string theme;
    read_setting(document, "theme", theme);
    return load_theme(theme);
}

std::optional<ActionFileEntry> read_entry(const Json& element) {
    if (!element.is_object() || element.empty()) return std::nullopt;
    ActionFileEntry entry{.label = {}, .json_text = selection_text(element)};
    read_setting(element, element.contains("display_name") ? "display_name" : "name", entry.label);
    return entry;
}

std::vector<SectorIcon> read_sector_icons(const Json& icons) {
    std::vector<SectorIcon> list;
    if (!icons.is_object()) return list;
    for (const auto& [name, value] : icons.items()) {
        const bool is_text = value.is_string();
        list.push_back({name, is_text ? value.get<std::string>() : compact_json(value), is_text});
    }
    return list;
}

void read_plain_settings(const Json& document, MenuConfig& config) {
    read_setting(document, "debug_mode", config.debug_mode);
    read_setting(document, "scale_factor", config.scale_factor);
    read_setting(document, "enable_ring4", config.enable_ring4);
    read_setting(document, "pixels_per_segment", config.pixels_per_segment);
    read_setting(document, "max_segments", config.max_segments);
    read_setting(document, "min_segments", config.min_segments);
    read_setting(document, "border_width", config.border_width);
    read_setting(document, "font_size", config.font_size);
    read_setting(document, "font_weight", config.font_weight);
    read_setting(document, "enable_animation", config.enable_animation);
    read_setting(document, "fade_speed", config.fade_speed);
    read_setting(document, "drawing_quality", config.drawing_quality);
    read_setting(document, "icon_quality", config.icon_quality);
    read_setting(document, "antialiasing", config.antialiasing);
    read_setting(document, "text_shadow", config.text_shadow);
    read_setting(document, "shadow_blur", config.shadow_blur);
    read_setting(document, "icon_size_factor", config.icon_size_factor);
    read_setting(document, "text_rendering", config.text_rendering);
}

}  // namespace

bool has_actions(const Json& document) {
    const Json& actions = member(document, "action_files");
    return actions.is_array() && !actions.empty();
}

Result<MenuConfig> read_menu_config(const Json& document) {
    if (document.contains("scale_factor") && !document["scale_factor"].is_number()) {
        return fail("scale_factor 必须是数字");
    }
    const auto colors = read_colors(document);
    if (!colors) return fail(colors.error());

    MenuConfig config;
    config.colors = *colors;
    read_plain_settings(document, config);
    config.scale_factor = std::clamp(config.scale_factor, MIN_SCALE, MAX_SCALE);
    config.sector_icons = read_sector_icons(member(document, "sector_icons"));
    for (const Json& element : member(document, "action_files")) {
        config.action_files.push_back(read_entry(element));
    }
    return config;
}

}  // namespace velka::dialpop
