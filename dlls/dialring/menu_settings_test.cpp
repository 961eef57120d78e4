#include "dlls/dialring/menu_settings.hpp"

#include <gmock/gmock.h>

#include "base/test_folder.hpp"

namespace velka::dialring {
namespace {

using testing::StartsWith;

class Settings : public testing::Test {
protected:
    Json launched(std::string_view key) const {
        return member(parse_json(settings.launch_config()).value(), key);
    }

    TestFolder folder;
    fs::path file = folder / "圆盘.json";
    Callbacks callbacks;
    MenuSettings settings{path_text(file), callbacks};
};

TEST_F(Settings, OnlyAMissingFileIsCreated) {
    EXPECT_THAT(*read_file(file),
                StartsWith("{\r\n  \"antialiasing\": true,\r\n  \"border_width\": "
                           "0.4,\r\n  \"colors\": {\r\n    \"background\": [\r\n"));
    EXPECT_EQ(read_json_file(file)->size(), 22U);

    const std::pair<std::string, Json> cases[] = {{"", 0.8},
                                                  {"{ // 注释\n}", 0.8},
                                                  {"[1]", 0.8},
                                                  {"{}", nullptr},
                                                  {"\xEF\xBB\xBF{\"scale_factor\": 0.6}", 0.6}};
    for (const auto& [content, scale] : cases) {
        ASSERT_TRUE(write_file(file, content));
        const MenuSettings another(path_text(file), callbacks);
        EXPECT_EQ(*read_file(file), content);
        settings.load_radial_config();
        EXPECT_EQ(launched("scale_factor"), scale) << content;
    }
}

TEST_F(Settings, ActionsComeFromPathsAndObjects) {
    EXPECT_TRUE(settings.set_actions_from_json(
        R"(["C:\\my.dir\\a.b.json", {"file": "D:/复制.json"}, {"name": "Z"}, 5])"));
    EXPECT_FALSE(settings.set_actions_from_json("[oops"));
    std::vector<std::string> file_names;
    for (const Json& entry : launched("action_files")) file_names.push_back(entry["filename"]);
    EXPECT_THAT(file_names, testing::ElementsAre("a.b.json", "复制.json", "Z.json", ""));
    EXPECT_EQ(launched("actions_dir"), "C:\\my.dir");

    EXPECT_FALSE(settings.set_actions_from_json(R"(["kept", {"file": 3}, "dropped"])"));
    EXPECT_EQ(launched("action_files").size(), 1U);
    EXPECT_THAT(launched("actions_dir").get<std::string>(), testing::EndsWith("\\actions"));

    settings.add_action("", "\xFF");
    EXPECT_EQ(launched("action_files")[1]["name"], "\uFFFD");
}

TEST_F(Settings, IconTablesAreReplaced) {
    const std::tuple<const char*, bool, const char*> cases[] = {
        {R"(["a", "b"])", true, R"({"0":"a","1":"b"})"},
        {"oops", false, R"({"0":"a","1":"b"})"},
        {R"({"17x": "b", " -2": "a", "017": "lost"})", true, R"({"-2":"a","17":"b"})"},
        {R"({"x": "a", "1": "b"})", false, R"({"1":"b"})"},
        {R"({"1": 1})", false, "{}"},
        {R"({"4294967296": "a"})", false, "{}"},
        {R"("a")", false, "{}"},
        {"null", true, "{}"},
    };
    for (const auto& [text, accepted, icons] : cases) {
        EXPECT_EQ(settings.set_sector_icons_from_json(text), accepted) << text;
        EXPECT_EQ(compact_json(launched("sector_icons")), icons) << text;
    }
}

}  // namespace
}  // namespace velka::dialring
