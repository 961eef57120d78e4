/*
 * Places a page window beside the cursor and keeps it there. Starting moves the window, sets its
 * text and flip classes by script, shows it and then starts a timer that repeats the move. Each
 * axis is placed on its own, by a calculation that reads neither cursor nor monitor.
 */
#include "shell/hint.hpp"

#include <algorithm>

#include "base/json.hpp"

namespace velka::shell {
namespace {

constexpr SIZE CURSOR_GAP{5, 50};
constexpr RECT FALLBACK_WORK_AREA{0, 0, 1920, 1080};
constexpr auto FOLLOW_INTERVAL = 30ms;

struct AxisPlacement {
    LONG start;
    bool flipped;
};

// With the cursor at 1900, a gap of 5 and a size of 200 between 0 and 1920, the end would be 2105,
// so it flips and starts at 1695.
AxisPlacement place_on_axis(LONG cursor, LONG gap, LONG size, LONG low, LONG high) {
    const bool flipped = cursor + gap + size > high;
    const LONG start = flipped ? cursor - size - gap : cursor + gap;
    // The inner max keeps the bounds in order, which clamp requires; a window larger than the area
    // starts at its low edge.
    return {std::clamp(start, low, std::max(high - size, low)), flipped};
}

HintPlacement move_beside_cursor(const PageWindow& window) {
    POINT cursor{};
    GetCursorPos(&cursor);
    // The fallback area stays in place if the monitor query fails.
    MONITORINFO monitor{.cbSize = sizeof(monitor), .rcWork = FALLBACK_WORK_AREA};
    GetMonitorInfoW(MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST), &monitor);
    const auto placement = compute_hint_position(cursor, window.inner_size(), monitor.rcWork);
    window.set_position(placement.position);
    return placement;
}

std::string flip_script(const HintPlacement& placement) {
    return fmt::format(
        "document.body.classList.toggle('flip-x', {});document.body.classList.toggle('flip-y', "
        "{});",
        placement.flip_x, placement.flip_y);
}

}  // namespace

HintPlacement compute_hint_position(POINT cursor, SIZE window, const RECT& work_area) {
    const auto x =
        place_on_axis(cursor.x, CURSOR_GAP.cx, window.cx, work_area.left, work_area.right);
    const auto y =
        place_on_axis(cursor.y, CURSOR_GAP.cy, window.cy, work_area.top, work_area.bottom);
    return {{x.start, y.start}, x.flipped, y.flipped};
}

void start_hint(PageWindow& window, std::string_view text) {
    const auto placement = move_beside_cursor(window);
    // As JSON the text becomes a quoted and escaped script literal, so quotes in it cannot end the
    // string.
    window.run_script(fmt::format("document.getElementById('hint-name').textContent = {};{}",
                                  compact_json(text), flip_script(placement)));
    window.show();
    window.start_timer(FOLLOW_INTERVAL, [&window, shown = placement]() mutable {
        const auto next = move_beside_cursor(window);
        // The script runs just when a side changes, not on every tick.
        if (next.flip_x != shown.flip_x || next.flip_y != shown.flip_y) {
            window.run_script(flip_script(next));
        }
        shown = next;
    });
}

void stop_hint(const PageWindow& window) {
    window.stop_timer();
    window.hide();
}

}  // namespace velka::shell
