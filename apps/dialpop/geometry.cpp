#include "apps/dialpop/geometry.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace velka::dialpop {
namespace {

// The centre circle and the four rings at scale 1.
constexpr std::array BASE_RADII = {30, 155, 230, 305, 380};
constexpr int OUTER_RING = 4;
constexpr int SECTORS_PER_RING = 8;
constexpr double SECTOR_SPAN = 360.0 / SECTORS_PER_RING;
constexpr int WINDOW_MARGIN = 50;
constexpr int MAX_LABEL_LENGTH = 7;
constexpr double SMALL_ARC_RADIUS = 50;
constexpr int SMALL_ARC_MAX_SEGMENTS = 32;
constexpr double CURSOR_LINE_GAP = 10;
constexpr double WHEEL_STEP = 0.05;
constexpr double FADE_STEP = 0.1;
constexpr double FADE_THRESHOLD = 0.9;
constexpr double FADE_CEILING = 0.98;
constexpr double IMMEDIATE_FADE_SPEED = 0.99;
constexpr double RADIANS_PER_DEGREE = std::numbers::pi / 180;

PointF polar(Point center, double radius, double angle) {
    return {center.x + radius * std::cos(angle * RADIANS_PER_DEGREE),
            center.y + radius * std::sin(angle * RADIANS_PER_DEGREE)};
}

Point truncated(PointF point) {
    return {static_cast<int>(point.x), static_cast<int>(point.y)};
}

double distance(Point from, Point to) {
    const double dx = to.x - from.x;
    const double dy = to.y - from.y;
    return std::sqrt(dx * dx + dy * dy);
}

int global_index_of(SectorKey key) {
    return (key.ring_index - 1) * SECTORS_PER_RING + key.sector_index;
}

std::string shortened(const std::string& label) {
    int code_points = 0;
    const auto end = std::ranges::find_if(label, [&code_points](unsigned char byte) {
        return (byte & 0xC0U) != 0x80U && ++code_points > MAX_LABEL_LENGTH;
    });
    return {label.begin(), end};
}

bool has_icon_path(const MenuConfig& config, int global_index) {
    return std::ranges::any_of(config.sector_icons, [global_index](const SectorIcon& icon) {
        return icon.index_text == std::to_string(global_index) && icon.is_text &&
               !icon.path.empty();
    });
}

// Labels run along the radius in the first ring and along the ring further out, never upside down.
void place_label_and_icon(SectorRecord& sector, Point center) {
    const auto& [inner, outer, start_angle, end_angle] = sector.shape;
    const double center_angle = (start_angle + end_angle) / 2;
    const int ring = sector.key.ring_index;
    const double text_radius =
        ring == 1 ? outer * 0.6 : (inner + outer) * (ring == 2 ? 0.49 : 0.48);
    const double icon_radius = ring == 1 ? outer * 0.65 : (inner + outer) * 0.5;

    sector.text_pos = truncated(polar(center, text_radius, center_angle));
    sector.icon_center = polar(center, icon_radius, center_angle);
    sector.text_angle = ring == 1 ? center_angle : center_angle - 90;
    if (sector.text_angle > 90 && sector.text_angle < 270) sector.text_angle += 180;
}

SectorRecord center_record(const MenuConfig& config, const MenuGeometry& geometry) {
    SectorRecord record;
    record.shape.outer_radius = geometry.center_radius();
    record.shape.end_angle = 360;
    record.bg_color = config.colors.center_circle;
    return record;
}

SectorRecord sector_record(const MenuConfig& config, const MenuGeometry& geometry, SectorKey key) {
    const int index = global_index_of(key);
    SectorRecord record;
    record.key = key;
    record.global_index = index;
    // The first ring reaches the middle; the centre circle is drawn over it.
    record.shape.inner_radius = key.ring_index == 1 ? 0 : geometry.radii[key.ring_index - 1];
    record.shape.outer_radius = geometry.radii[key.ring_index];
    record.shape.start_angle = key.sector_index * SECTOR_SPAN;
    record.shape.end_angle = (key.sector_index + 1) * SECTOR_SPAN;
    record.bg_color =
        key.ring_index == OUTER_RING ? config.colors.outer_ring : config.colors.sector_normal;
    if (index < std::ssize(config.action_files)) record.action = config.action_files[index];
    if (record.action && !has_icon_path(config, index))
        record.text = shortened(record.action->label);
    place_label_and_icon(record, geometry.center);
    return record;
}

int segment_count(const SectorShape& shape, const MenuConfig& config) {
    if (config.pixels_per_segment == 0) return 0;
    const double arc_length =
        shape.outer_radius * (shape.end_angle - shape.start_angle) * RADIANS_PER_DEGREE;
    const double wanted = std::trunc(arc_length / config.pixels_per_segment);
    const int count = static_cast<int>(
        std::min<double>(config.max_segments, std::max<double>(config.min_segments, wanted)));
    return shape.outer_radius < SMALL_ARC_RADIUS ? std::min(count, SMALL_ARC_MAX_SEGMENTS) : count;
}

}  // namespace

const SectorRecord& MenuGeometry::sector(SectorKey key) const {
    return all_sectors.at(key == CENTER_KEY ? 0 : 1 + global_index_of(key));
}

MenuGeometry build_geometry(const MenuConfig& config) {
    const int rings = config.enable_ring4 ? OUTER_RING : OUTER_RING - 1;
    MenuGeometry geometry;
    for (int ring = 0; ring <= rings; ++ring) {
        geometry.radii.push_back(static_cast<int>(BASE_RADII.at(ring) * config.scale_factor));
    }
    geometry.side = 2 * (geometry.radii.back() + WINDOW_MARGIN);
    geometry.center = {geometry.side / 2, geometry.side / 2};

    geometry.all_sectors.push_back(center_record(config, geometry));
    for (int ring = 1; ring <= rings; ++ring) {
        for (int sector = 0; sector < SECTORS_PER_RING; ++sector) {
            geometry.all_sectors.push_back(sector_record(config, geometry, {ring, sector}));
        }
    }
    return geometry;
}

std::optional<SectorKey> get_sector_at_pos(const MenuGeometry& geometry, Point pos) {
    const auto ring = std::ranges::lower_bound(geometry.radii, distance(geometry.center, pos));
    if (ring == geometry.radii.end()) return std::nullopt;
    if (ring == geometry.radii.begin()) return CENTER_KEY;

    double angle =
        std::atan2(pos.y - geometry.center.y, pos.x - geometry.center.x) / RADIANS_PER_DEGREE;
    if (angle < 0) angle += 360;
    return SectorKey{static_cast<int>(ring - geometry.radii.begin()),
                     static_cast<int>(angle / SECTOR_SPAN) % SECTORS_PER_RING};
}

Point get_window_position(Point cursor, int side, Area available) {
    const auto place = [side](int middle, int low, int high) {
        const int start = middle - side / 2;
        return start < low ? low : std::min(start, high - side);
    };
    return {place(cursor.x, available.left, available.right),
            place(cursor.y, available.top, available.bottom)};
}

Result<std::vector<PointF>> sector_outline(Point center, const SectorShape& shape,
                                           const MenuConfig& config) {
    const int segments = segment_count(shape, config);
    if (segments <= 0) return fail("弧线的分段数为零");

    const auto angle_at = [&](int step) {
        return std::lerp(shape.start_angle, shape.end_angle, static_cast<double>(step) / segments);
    };
    std::vector<PointF> outline;
    for (int step = 0; step <= segments; ++step) {
        outline.push_back(polar(center, shape.outer_radius, angle_at(step)));
    }
    for (int step = segments; step >= 0; --step) {
        outline.push_back(polar(center, shape.inner_radius, angle_at(step)));
    }
    return outline;
}

std::optional<Line> cursor_line(const MenuGeometry& geometry, Point mouse_pos) {
    const Point center = geometry.center;
    const double length = distance(center, mouse_pos);
    if (length <= geometry.center_radius()) return std::nullopt;

    const auto along = [&](Point from, double by) {
        return truncated({from.x + (mouse_pos.x - center.x) / length * by,
                          from.y + (mouse_pos.y - center.y) / length * by});
    };
    return Line{along(mouse_pos, -CURSOR_LINE_GAP), along(center, geometry.center_radius())};
}

double scale_after_wheel(double scale, int wheel_delta) {
    return std::clamp(scale + (wheel_delta > 0 ? WHEEL_STEP : -WHEEL_STEP), MIN_SCALE, MAX_SCALE);
}

std::optional<double> next_fade_level(double progress, double fade_speed) {
    if (progress >= FADE_THRESHOLD || fade_speed <= 0) return std::nullopt;
    if (fade_speed >= IMMEDIATE_FADE_SPEED) return FADE_CEILING;
    return std::min(FADE_CEILING, progress + fade_speed * FADE_STEP);
}

}  // namespace velka::dialpop
