/*
 * Works out where toasts and the floating input go, and how opaque a toast is, by arithmetic
 * alone. Toasts stack in places of one single-line toast plus a gap: toast_places counts those a
 * toast fills, and toast_rect turns the number already taken into a position. The input's
 * rectangles share one label width and box width, which keeps them aligned.
 */
#include "overlays/layout.hpp"

#include <algorithm>

namespace velka::overlays {
namespace {

constexpr int TOAST_PADDING = 38;
constexpr int TOAST_MIN_WIDTH = 220;
constexpr int TOAST_MAX_WIDTH = 800;
constexpr int TOAST_GAP = 8;
constexpr float TOAST_OPACITY = 0.9F;
constexpr Millis FADE_IN = 200ms;
constexpr Millis FADE_OUT = 300ms;

constexpr int EDGE_DISTANCE = 8;

float fraction(Millis part, Millis whole) {
    return static_cast<float>(part.count()) / static_cast<float>(whole.count());
}

}  // namespace

int toast_places(int body_lines) {
    const int height = TOAST_HEIGHT + (std::max(body_lines, 1) - 1) * TOAST_LINE_HEIGHT;
    constexpr int PLACE = TOAST_HEIGHT + TOAST_GAP;
    // Rounds up, so a toast that reaches into a place takes all of it.
    return (height + TOAST_GAP + PLACE - 1) / PLACE;
}

RECT toast_rect(int text_width, int places_taken, SIZE screen, int body_lines) {
    const int widest = std::min<int>(screen.cx / 2, TOAST_MAX_WIDTH);
    // The minimum wins over the screen: at 400 pixels the limit is 200, yet the toast is 220 wide.
    const int width = std::max(std::min(text_width + TOAST_PADDING, widest), TOAST_MIN_WIDTH);
    const int left = (screen.cx - width) / 2;
    const int first_top = screen.cy * 9 / 20 - TOAST_HEIGHT / 2;
    const int top = first_top + places_taken * (TOAST_HEIGHT + TOAST_GAP);
    const int height = TOAST_HEIGHT + (std::max(body_lines, 1) - 1) * TOAST_LINE_HEIGHT;
    return {left, top, left + width, top + height};
}

BYTE toast_alpha(Millis elapsed, Millis duration) {
    // Before this point the level exceeds 1 and is clamped to full.
    const auto fade_out_start = std::max(duration - FADE_OUT, 0ms);
    const float level = elapsed < FADE_IN ? fraction(elapsed, FADE_IN)
                                          : 1 - fraction(elapsed - fade_out_start, FADE_OUT);
    return static_cast<BYTE>(std::clamp(level, 0.0F, 1.0F) * TOAST_OPACITY * 255);
}

int InputLayout::box_width() const {
    const int step = std::max(scaled(4), 1);
    const int wanted = std::max(text_width + scaled(20), scaled(160));
    // Rounding up makes the box grow in steps; the cap comes last and holds regardless.
    return std::min((wanted + step - 1) / step * step, scaled(500));
}

SIZE InputLayout::window_size() const {
    return {label_width() + box_width() + scaled(6), scaled(28)};
}

RECT InputLayout::edit_rect() const {
    const int left = label_width() + scaled(3);
    const int top = scaled(4);
    return {left, top, left + box_width() - scaled(6), top + scaled(28) - scaled(8)};
}

RECT InputLayout::list_rect(const RECT& window, std::size_t rows) const {
    const int left = window.left + label_width();
    const int height = std::min(static_cast<int>(rows), MAX_ROWS) * row_height();
    return {left, window.bottom, left + box_width() + scaled(6), window.bottom + height};
}

POINT keep_inside(POINT point, SIZE size, const RECT& work_area) {
    if (point.x + size.cx > work_area.right) point.x = work_area.right - size.cx - EDGE_DISTANCE;
    if (point.y + size.cy > work_area.bottom) point.y = work_area.bottom - size.cy - EDGE_DISTANCE;
    // Checked after right and bottom, so a window larger than the area keeps its left and top
    // edges visible.
    if (point.x < work_area.left) point.x = work_area.left + EDGE_DISTANCE;
    if (point.y < work_area.top) point.y = work_area.top + EDGE_DISTANCE;
    return point;
}

}  // namespace velka::overlays
