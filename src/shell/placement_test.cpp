#include <gtest/gtest.h>

#include "shell/coordinates.hpp"
#include "shell/hint.hpp"
#include "shell/marker.hpp"

namespace velka::shell {
namespace {

TEST(Hint, StaysBesideTheCursorAndInsideTheWorkArea) {
    constexpr RECT WIDE{0, 0, 1920, 1040};
    const std::tuple<POINT, RECT, std::string> cases[] = {
        {{100, 100}, WIDE, "105,150 00"},
        {{1515, 100}, WIDE, "1520,150 00"},
        {{1516, 100}, WIDE, "1111,150 10"},
        {{1900, 1030}, WIDE, "1495,920 11"},
        {{300, 100}, {0, 0, 600, 1040}, "0,150 10"},
        {{200, 100}, {100, 0, 300, 1040}, "100,150 10"},
        {{-10, 100}, {-1280, 0, 0, 1024}, "-415,150 10"},
    };
    for (const auto& [cursor, area, expected] : cases) {
        const auto [at, flip_x, flip_y] = compute_hint_position(cursor, {400, 60}, area);
        EXPECT_EQ(fmt::format("{},{} {:d}{:d}", at.x, at.y, flip_x, flip_y), expected);
    }
}

TEST(Marker, GrowsStaysAndFades) {
    EXPECT_EQ(marker_frame(0ms, 800ms).alpha, 0);
    EXPECT_NEAR(marker_frame(160ms, 800ms).scale, 1.0, 1e-5);
    EXPECT_EQ(marker_frame(85ms, 800ms).alpha, 255);
    EXPECT_EQ(marker_frame(470ms, 800ms).alpha, 255);
    EXPECT_LT(marker_frame(500ms, 800ms).alpha, 255);
    EXPECT_EQ(marker_frame(800ms, 800ms).alpha, 0);
}

TEST(SavedGeometry, UsesOnlyWhatCouldBeAWindow) {
    const std::pair<std::string_view, std::string> cases[] = {
        {R"({"x":-1200,"y":80,"width":900,"height":700})", "at -1200,80 size 900,700"},
        {R"({"x":100.5,"y":80,"width":900,"height":700})", " size 900,700"},
        {R"({"x":1,"y":2,"width":900.5,"height":700})", "at 1,2"},
        {R"({"x":1,"y":2,"width":900,"height":-1})", "at 1,2"},
        {R"({"x":-32000,"y":-32000,"width":0,"height":0})", ""},
        {"null", ""},
    };
    for (const auto& [entry, expected] : cases) {
        const auto [position, size] = saved_geometry(parse_json(entry).value());
        EXPECT_EQ((position ? fmt::format("at {},{}", position->x, position->y) : "") +
                      (size ? fmt::format(" size {},{}", size->cx, size->cy) : ""),
                  expected);
    }
}

}  // namespace
}  // namespace velka::shell
