#include "apps/dialpop/menu_config.hpp"

#include <gtest/gtest.h>

#include "apps/dialpop/launch.hpp"
#include "apps/dialpop/protocol.hpp"
#include "base/json.hpp"

namespace velka::dialpop {
namespace {

Result<MenuConfig> read(std::string_view text) {
    return read_menu_config(parse_json(text).value());
}

TEST(MenuConfig, ScaleIsClampedAndWrongTypesTakeDefaults) {
    EXPECT_EQ(read(R"({"scale_factor": 0.3})")->scale_factor, 0.5);
    EXPECT_EQ(read(R"({"scale_factor": 2})")->scale_factor, 1.0);
    const auto config = read(R"({"scale_factor": 0.75, "font_size": "big", "antialiasing": null,
        "max_segments": 2.5, "border_width": 0.4, "sector_icons": [1], "colors": 3})");
    EXPECT_EQ(config->scale_factor, 0.75);
    EXPECT_EQ(config->font_size, 14);
    EXPECT_TRUE(config->antialiasing);
    EXPECT_EQ(config->max_segments, 150);
    EXPECT_EQ(config->border_width, 0.4);

    EXPECT_FALSE(read(R"({"scale_factor": null})"));
    EXPECT_FALSE(read(R"({"colors": {"highlight": [1, 2, 3.5]}})"));
}

TEST(MenuConfig, ColoursMergeOverTheLightSet) {
    constexpr Color LIGHT{173, 216, 230, 255};
    const std::pair<const char*, Color> cases[] = {
        {R"({"theme": "blue"})", LIGHT},
        {R"({"theme": "dark", "colors": {}})", {100, 150, 200, 255}},
        {R"({"theme": "dark", "colors": {"text_color": [1, 2, 3]}})", LIGHT},
        {R"({"colors": {"sector_hover": [10, 20, 300]}})", {10, 20, 255, 255}},
        {R"({"colors": {"sector_hover": [10, 20, 30, 40]}})", {10, 20, 30, 40}},
        {R"({"colors": {"sector_hover": [10, 20]}})", LIGHT},
        {R"({"colors": {"sector_hover": [1, 2, 3, 4, 5]}})", LIGHT},
    };
    for (const auto& [text, color] : cases)
        EXPECT_EQ(read(text)->colors.sector_hover, color) << text;
}

TEST(MenuConfig, EntriesKeepTheirPlacesAndPreferTheDisplayName) {
    const auto config = read(R"({"action_files": [{}, null, {"name": "甲"},
        {"name": "甲", "display_name": ""}, {"name": ""}]})");
    const auto& entries = config->action_files;
    ASSERT_EQ(entries.size(), 5U);
    EXPECT_FALSE(entries[0] || entries[1]);
    EXPECT_EQ(entries[2]->label, "甲");
    EXPECT_EQ(entries[3]->label, "");
    EXPECT_TRUE(entries[4]);
}

TEST(Protocol, ASelectionIsOneAsciiLineInTheDocumentsOrder) {
    const auto entry =
        parse_json(R"({"z":"C:\\a/封边\n😀\"","a":[1,1.0,0.1,true,null,{}],"键":[]})");
    EXPECT_EQ(selection_text(*entry), R"({"z": "C:\\a/\u5c01\u8fb9\n\ud83d\ude00\"", )"
                                      R"("a": [1, 1.0, 0.1, true, null, {}], "\u952e": []})");
}

TEST(Protocol, ScaleTakesItsSecondPiece) {
    const std::pair<const char*, double> cases[] = {
        {"SCALE:0.7", 0.7}, {"SCALE: .8 :9", 0.8}, {"SCALE:", 0}, {"SCALE:0.7x", 0}};
    for (const auto& [line, scale] : cases) {
        EXPECT_EQ(parse_command(line).kind, CommandKind::Scale) << line;
        EXPECT_EQ(parse_command(line).scale, scale) << line;
    }
    EXPECT_EQ(parse_command("SCALE").kind, CommandKind::Unknown);
}

TEST(Launch, DocumentsAreTriedInEachEncoding) {
    EXPECT_EQ(parse_document("\"封边\""), Json("封边"));
    EXPECT_EQ(parse_document("\"\xB7\xE2\xB1\xDF\""), Json("封边"));
    EXPECT_EQ(parse_document("\"caf\xE9\""), Json("café"));
    EXPECT_FALSE(parse_document("\xEF\xBB\xBF{}"));
}

TEST(Launch, OnlyAFolderNamedTempIsTemporary) {
    EXPECT_TRUE(is_temporary_folder(R"(C:\Users\a\TEMP\menu)"));
    EXPECT_FALSE(is_temporary_folder(R"(C:\temporary\menu)"));
}

}  // namespace
}  // namespace velka::dialpop
