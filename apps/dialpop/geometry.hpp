#pragma once

#include <optional>
#include <string>
#include <vector>

#include "apps/dialpop/menu_config.hpp"
#include "base/result.hpp"

// Positions are logical pixels from the window's top-left corner. Angles are degrees from the
// positive x axis, growing clockwise on screen.
namespace velka::dialpop {

struct Point {
    int x = 0;
    int y = 0;

    bool operator==(const Point&) const = default;
};

struct PointF {
    double x = 0;
    double y = 0;
};

// A screen area; all four edges belong to it.
struct Area {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

struct SectorKey {
    int ring_index = 0;
    int sector_index = 0;

    bool operator==(const SectorKey&) const = default;
};

inline constexpr SectorKey CENTER_KEY{0, 0};

// A piece of a ring; with an inner radius of 0, a slice of a disc.
struct SectorShape {
    double inner_radius = 0;
    double outer_radius = 0;
    double start_angle = 0;
    double end_angle = 0;
};

struct SectorRecord {
    SectorKey key;
    SectorShape shape;
    Color bg_color;
    // Counts through the rings from the inside out; the centre has none.
    std::optional<int> global_index;
    std::optional<ActionFileEntry> action;
    // Empty also where an icon is configured, whether or not that can be loaded.
    std::string text;
    Point text_pos;
    double text_angle = 0;
    PointF icon_center;
};

struct MenuGeometry {
    // The window's width and height.
    int side = 0;
    Point center;
    // The outer radius of the centre circle, then of each ring.
    std::vector<int> radii;
    // The centre, then the sectors by global index.
    std::vector<SectorRecord> all_sectors;

    [[nodiscard]] int center_radius() const { return radii.front(); }
    // The key must be one that `get_sector_at_pos` can return for this geometry.
    [[nodiscard]] const SectorRecord& sector(SectorKey key) const;
};

MenuGeometry build_geometry(const MenuConfig& config);

// A point on a circle belongs to the inner ring, one on a spoke to the sector that starts there.
std::optional<SectorKey> get_sector_at_pos(const MenuGeometry& geometry, Point pos);

// The top-left corner that centres a window on the cursor, pushed back into `available`.
Point get_window_position(Point cursor, int side, Area available);

// The polygon that stands for a ring piece: along its outer arc, then back along the inner one.
// Fails when the settings leave an arc without segments.
Result<std::vector<PointF>> sector_outline(Point center, const SectorShape& shape,
                                           const MenuConfig& config);

struct Line {
    Point start;
    Point end;
};

// From just short of the pointer to the rim of the centre circle; none while it is inside.
std::optional<Line> cursor_line(const MenuGeometry& geometry, Point mouse_pos);

// The scale after one turn of the wheel.
double scale_after_wheel(double scale, int wheel_delta);

// The opacity after one more tick of the fade-in; none once it has ended or cannot advance.
std::optional<double> next_fade_level(double progress, double fade_speed);

}  // namespace velka::dialpop
