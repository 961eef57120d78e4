#include "apps/dialpop/geometry.hpp"

#include <gmock/gmock.h>

namespace velka::dialpop {
namespace {

using testing::ElementsAre;

MenuConfig config_with(const std::vector<std::string>& labels) {
    MenuConfig config;
    for (const auto& label : labels) config.action_files.emplace_back(ActionFileEntry{label, "{}"});
    return config;
}

TEST(Geometry, RadiiAndWindowFollowTheScale) {
    const auto three = build_geometry({.scale_factor = 0.7});
    EXPECT_THAT(three.radii, ElementsAre(21, 108, 161, 213));
    EXPECT_EQ(three.side, 526);
    EXPECT_EQ(three.all_sectors.size(), 25U);

    const auto four = build_geometry({.scale_factor = 0.5, .enable_ring4 = true});
    EXPECT_THAT(four.radii, ElementsAre(15, 77, 115, 152, 190));
    EXPECT_EQ(four.center, (Point{240, 240}));
    EXPECT_EQ(four.sector({4, 7}).global_index, 31);
}

TEST(Geometry, BordersBelongToTheInnerRingAndTheSectorThatStartsThere) {
    const std::pair<Point, std::optional<SectorKey>> cases[] = {
        {{385, 355}, CENTER_KEY}, {{386, 355}, {{1, 0}}}, {{510, 355}, {{1, 0}}},
        {{511, 355}, {{2, 0}}},   {{660, 355}, {{3, 0}}}, {{661, 355}, std::nullopt},
        {{455, 455}, {{1, 1}}},   {{355, 555}, {{2, 2}}}, {{255, 455}, {{1, 3}}},
        {{255, 355}, {{1, 4}}},   {{255, 255}, {{1, 5}}}, {{355, 255}, {{1, 6}}},
        {{455, 255}, {{1, 7}}},   {{455, 354}, {{1, 7}}},
    };
    const auto geometry = build_geometry({});
    for (const auto& [pos, key] : cases) {
        EXPECT_EQ(get_sector_at_pos(geometry, pos), key) << pos.x << ", " << pos.y;
    }
}

TEST(Geometry, ActionsFillTheRingsFromTheInside) {
    std::vector<std::string> labels;
    labels.reserve(30);
    for (int i = 0; i < 30; ++i) labels.push_back(std::to_string(i));
    auto config = config_with(labels);
    config.enable_ring4 = true;
    const auto geometry = build_geometry(config);
    EXPECT_EQ(geometry.sector({2, 1}).text, "9");
    EXPECT_EQ(geometry.sector({4, 5}).text, "29");
    EXPECT_FALSE(geometry.sector({4, 6}).action);
    EXPECT_FALSE(geometry.sector(CENTER_KEY).action);
}

TEST(Geometry, LabelsAreCutToSevenCharactersAndGiveWayToIcons) {
    auto config = config_with({"一二三四五六七八", "abcdefg", "有图标", "空路径"});
    config.sector_icons = {{"2", "missing.png"}, {"3", ""}};
    const auto geometry = build_geometry(config);
    EXPECT_EQ(geometry.sector({1, 0}).text, "一二三四五六七");
    EXPECT_EQ(geometry.sector({1, 1}).text, "abcdefg");
    EXPECT_EQ(geometry.sector({1, 2}).text, "");
    EXPECT_EQ(geometry.sector({1, 3}).text, "空路径");
}

TEST(Geometry, LabelsSitInTheirSectorsTheRightWayUp) {
    const std::tuple<SectorKey, Point, double> cases[] = {
        {{1, 0}, {440, 390}, 22.5},
        {{1, 2}, {319, 440}, 292.5},
        {{2, 0}, {529, 427}, -67.5},
        {{3, 4}, {117, 256}, 292.5},
    };
    const auto geometry = build_geometry({});
    for (const auto& [key, pos, angle] : cases) {
        EXPECT_EQ(geometry.sector(key).text_pos, pos);
        EXPECT_EQ(geometry.sector(key).text_angle, angle);
    }
}

TEST(Geometry, TheWindowStaysOnTheScreen) {
    const Area screen{-1920, 0, -1, 1039};
    EXPECT_EQ(get_window_position({-1000, 500}, 710, screen), (Point{-1355, 145}));
    EXPECT_EQ(get_window_position({-1920, 0}, 710, screen), (Point{-1920, 0}));
    EXPECT_EQ(get_window_position({-1, 1039}, 710, screen), (Point{-711, 329}));
}

TEST(Geometry, OutlinesHaveSegmentsByArcLength) {
    const auto segments = [](double outer_radius, const MenuConfig& config) {
        const auto outline = sector_outline({}, {10, outer_radius, 0, 45}, config);
        return outline ? std::ssize(*outline) / 2 - 1 : -1;
    };
    EXPECT_EQ(segments(230, {}), 90);
    EXPECT_EQ(segments(115, {.pixels_per_segment = 20}), 8);
    EXPECT_EQ(segments(380, {.pixels_per_segment = 1e-300}), 150);
    EXPECT_EQ(segments(49, {.pixels_per_segment = 0.1}), 32);
    EXPECT_EQ(segments(230, {.pixels_per_segment = 0}), -1);
    EXPECT_EQ(segments(230, {.pixels_per_segment = 999, .min_segments = 0}), -1);
}

TEST(Geometry, TheCursorLineRunsOnlyOutsideTheCentre) {
    const auto geometry = build_geometry({});
    const auto line = cursor_line(geometry, {455, 355});
    ASSERT_TRUE(line);
    EXPECT_EQ(line->start, (Point{445, 355}));
    EXPECT_EQ(line->end, (Point{385, 355}));
    EXPECT_FALSE(cursor_line(geometry, {370, 355}));
}

TEST(Fade, EndsAtEverySpeed) {
    for (const auto& [speed, expected] : {std::pair{1.0, 1}, {0.5, 18}, {0.0, 0}, {-1.0, 0}}) {
        int ticks = 0;
        for (auto level = next_fade_level(0, speed); level;
             level = next_fade_level(*level, speed)) {
            ++ticks;
        }
        EXPECT_EQ(ticks, expected) << speed;
    }
}

}  // namespace
}  // namespace velka::dialpop
