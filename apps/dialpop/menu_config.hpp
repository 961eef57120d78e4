#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json_fwd.hpp"
#include "base/result.hpp"

namespace velka::dialpop {

inline constexpr double MIN_SCALE = 0.5;
inline constexpr double MAX_SCALE = 1.0;

struct Color {
    int red = 0;
    int green = 0;
    int blue = 0;
    int alpha = 255;

    bool operator==(const Color&) const = default;
};

// Every colour that a document can name. The painter uses only some of them.
struct ColorTable {
    Color background;
    Color center_circle;
    Color center_hover;
    Color sector_normal;
    Color sector_hover;
    Color sector_selected;
    Color sector_border;
    Color text_color;
    Color center_text;
    Color highlight;
    Color highlight_light;
    Color center_border;
    Color outer_ring;
    Color outer_ring_border;
};

struct ActionFileEntry {
    std::string label;
    // The launcher's whole entry, in the form in which it travels back when chosen.
    std::string json_text;
};

// One member of `sector_icons`.
struct SectorIcon {
    std::string index_text;
    // The path, or the value's JSON text where it is not a string.
    std::string path;
    bool is_text = true;
};

struct MenuConfig {
    // In sector order; empty where the document's element is not an entry.
    std::vector<std::optional<ActionFileEntry>> action_files;
    std::vector<SectorIcon> sector_icons;
    ColorTable colors;
    bool debug_mode = false;
    double scale_factor = 1.0;
    bool enable_ring4 = false;
    double pixels_per_segment = 2.0;
    int max_segments = 150;
    int min_segments = 8;
    double border_width = 1.0;
    double font_size = 14.0;
    int font_weight = 50;
    bool enable_animation = true;
    double fade_speed = 1.0;
    std::string drawing_quality = "high";
    std::string icon_quality = "high";
    bool antialiasing = true;
    bool text_shadow = false;
    double shadow_blur = 2.0;
    double icon_size_factor = 1.0;
    std::string text_rendering = "normal";
};

// Whether `action_files` is a list with something in it. Without that there is no menu.
bool has_actions(const Json& document);

// Absent and wrongly typed keys take their defaults. Fails only on a scale that is not a number
// and on a colour whose components are not integers.
Result<MenuConfig> read_menu_config(const Json& document);

}  // namespace velka::dialpop
