#include "radial/launch_config.hpp"

#include <gmock/gmock.h>

#include "base/json.hpp"
#include "base/test_folder.hpp"
#include "config/config_dir.hpp"

namespace velka::radial {
namespace {

using testing::StartsWith;

Json json(std::string_view text) {
    return parse_json(text).value();
}

TEST(SectorLayout, KeepsAssignedSectorsAndFillsFreeOnes) {
    const struct {
        std::string_view name;
        std::string_view document;
        std::vector<std::string> files;
        std::string_view first_sectors;
        bool changed;
    } cases[] = {
        {"no actions", "{}", {}, ",,,", false},
        {"at first ascending, icons last",
         R"({"action_icon_bindings": {"a": "x"}})",
         {"c", "a", "b", "左+右.json", "右+左.json"},
         "b,c,a,",
         true},
        {"later descending, icons first",
         R"({"sector_actions": {"1": "m"}, "action_icon_bindings": {"a": "x"}})",
         {"a", "b", "c", "m"},
         "a,m,c,b",
         true},
        {"stable", R"({"sector_actions": {"2": "a"}})", {"a"}, ",,a,", false},
        {"freed and refilled",
         R"({"sector_actions": {"0": "gone", "1": "a", "2": 5}})",
         {"a", "b"},
         "b,a,,",
         true},
        {"parked in the hidden ring", R"({"sector_actions": {"24": "a"}})", {"a"}, ",,,", false},
        {"stray icon", R"({"sector_icons": {"3": "x"}})", {}, ",,,", true},
    };
    for (const auto& [name, document, files, first_sectors, changed] : cases) {
        auto layout = build_radial_config(json(document), files);
        layout.sectors.resize(4);
        EXPECT_EQ(join(layout.sectors, ","), first_sectors) << name;
        EXPECT_EQ(layout.changed, changed) << name;
    }
}

TEST(SectorLayout, CountsTheFourthRingOnlyWhenItIsOn) {
    const std::pair<std::string_view, std::size_t> cases[] = {
        {R"({"enable_ring4": "true"})", 24},
        {R"({"enable_ring4": true, "ring4_sectors": 12})", 36},
        {R"({"enable_ring4": true, "ring4_sectors": 2.5})", 32},
        {R"({"enable_ring4": true, "ring4_sectors": -1})", 32},
        {R"({"enable_ring4": true, "ring4_sectors": 99999999999})", 280},
    };
    for (const auto& [document, count] : cases) {
        EXPECT_EQ(build_radial_config(json(document), {}).sectors.size(), count) << document;
    }
}

class LaunchConfig : public testing::Test {
protected:
    void write(std::string_view name, std::string_view text = "") const {
        ASSERT_TRUE(create_folders((config / name).parent_path()));
        ASSERT_TRUE(write_file(config / name, text));
    }
    [[nodiscard]] Result<fs::path> launch() const {
        return write_radial_config(config.path(), program.path());
    }

    TestFolder config;
    TestFolder program;
    fs::path stored = config.path() / config::RADIAL_MENU_FILE;
};

TEST_F(LaunchConfig, StoresTheLayoutAndHandsOverOnlyIconsThatExist) {
    for (const auto* name : {"封边.v2.json", "b.json", ".json", "c.JSON", "d.json.tmp"}) {
        write(fmt::format("actions/{}", name));
    }
    write("图标.png");
    const auto icon = path_text(config / "图标.png");
    const Json document = {
        {"theme", "dark"},
        {"sector_actions", {{"0", "b.json"}}},
        {"sector_icons", {{"0", "own.png"}}},
        {"action_icon_bindings",
         {{"封边.v2.json", icon}, {"b.json", "missing.png"}, {"gone.json", icon}}}};
    ASSERT_TRUE(write_json_file(program.path() / config::RADIAL_MENU_FILE, document));

    const auto handed = read_json_file(launch().value()).value();
    const auto file = path_text(config / "actions/封边.v2.json");
    ASSERT_EQ(handed["action_files"].size(), 24);
    EXPECT_EQ(handed["action_files"][1], Json({{"file", file},
                                               {"name", "封边.v2"},
                                               {"filename", "封边.v2.json"},
                                               {"filepath", file}}));
    EXPECT_EQ(handed["action_files"][2],
              json(R"({"file": "", "name": "", "filename": "", "filepath": ""})"));
    EXPECT_EQ(handed["sector_icons"], Json({{"1", icon}}));

    const auto kept = read_json_file(stored).value();
    EXPECT_EQ(kept["theme"], "dark");
    EXPECT_EQ(kept["sector_actions"], json(R"({"0": "b.json", "1": "封边.v2.json"})"));
    EXPECT_EQ(kept["sector_icons"], Json({{"0", "own.png"}, {"1", icon}}));
    EXPECT_FALSE(kept["action_icon_bindings"].contains("gone.json"));
}

TEST_F(LaunchConfig, AFolderThatCannotBeListedErasesNothing) {
    const auto* const text = R"({"sector_actions": {"0": "a.json"}})";
    write("radial_menu_config.json", text);
    write("actions", "a file in the folder's place");
    ASSERT_TRUE(launch());
    EXPECT_EQ(read_file(stored), text);

    fs::remove(config / "actions");
    ASSERT_TRUE(launch());
    EXPECT_EQ(read_json_file(stored).value()["sector_actions"], Json::object());
}

TEST_F(LaunchConfig, RefusesAnUnusableDocument) {
    EXPECT_THAT(launch().error().text(), StartsWith("radial_menu_config.json 找不到"));
    for (const auto* text : {"{", "[1]"}) {
        write("radial_menu_config.json", text);
        EXPECT_THAT(launch().error().text(), StartsWith("解析失败: "));
    }
}

TEST(Selection, NamesItsAction) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"({"name": "封边.json", "filename": "b.json"})", "封边.json"},
        {R"({"name": "", "filename": "a.json.json"})", "a"},
        {R"({"file": "C:\\x/y\\封边.json"})", "封边"},
        {R"({"filename": 5, "file": "a.json"})", ""},
        {R"(["name"])", ""},
    };
    for (const auto& [entry, name] : cases) EXPECT_EQ(selected_action_name(json(entry)), name);
}

}  // namespace
}  // namespace velka::radial
