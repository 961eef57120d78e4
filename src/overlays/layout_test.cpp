#include "overlays/layout.hpp"

#include <array>

#include <gtest/gtest.h>

namespace velka::overlays {
namespace {

using Pair = std::array<LONG, 2>;

TEST(ToastLayout, IsCentredBoundedAndStacked) {
    const SIZE screen{1920, 1080};
    EXPECT_EQ(width_of(toast_rect(0, 0, screen)), 220);
    EXPECT_EQ(toast_rect(362, 0, screen).left, 760);
    EXPECT_EQ(width_of(toast_rect(5000, 0, screen)), 800);
    EXPECT_EQ(width_of(toast_rect(5000, 0, {1024, 768})), 512);
    EXPECT_EQ(toast_rect(0, 2, screen).top, 439 + 204);

    // A body of several lines makes the toast taller, and it takes the places that it covers.
    EXPECT_EQ(height_of(toast_rect(0, 0, screen, 4)), 94 + 3 * 27);
    EXPECT_EQ(toast_places(1), 1);
    EXPECT_EQ(toast_places(4), 2);
    EXPECT_EQ(toast_places(8), 3);
}

TEST(ToastLayout, FadesInAndOut) {
    const struct {
        Millis elapsed;
        Millis duration;
        int alpha;
    } cases[] = {{0ms, 3s, 0},      {100ms, 3s, 114},  {200ms, 3s, 229},
                 {2700ms, 3s, 229}, {2850ms, 3s, 114}, {240ms, 250ms, 45}};
    for (const auto& [elapsed, duration, alpha] : cases) {
        EXPECT_EQ(toast_alpha(elapsed, duration), alpha) << elapsed.count();
    }
}

TEST(InputLayout, GrowsWithItsTextAndTheDpi) {
    const std::pair<InputLayout, Pair> cases[] = {
        {{96, 2, 0}, {222, 28}},  {{96, 2, 141}, {226, 28}},  {{96, 2, 9000}, {562, 28}},
        {{144, 2, 0}, {333, 42}}, {{144, 2, 211}, {339, 42}},
    };
    for (const auto& [layout, expected] : cases) {
        EXPECT_EQ((Pair{layout.window_size().cx, layout.window_size().cy}), expected);
    }
    EXPECT_EQ(height_of(InputLayout().list_rect({}, 9)), 8 * 24);
}

TEST(InputLayout, StaysInsideTheWorkArea) {
    const auto place = [](POINT wanted) {
        const POINT point = keep_inside(wanted, {222, 28}, {-1000, 0, 0, 700});
        return Pair{point.x, point.y};
    };
    EXPECT_EQ(place({-500, 300}), (Pair{-500, 300}));
    EXPECT_EQ(place({-10, 690}), (Pair{-230, 664}));
    EXPECT_EQ(place({-1200, -5}), (Pair{-992, 8}));
}

}  // namespace
}  // namespace velka::overlays
