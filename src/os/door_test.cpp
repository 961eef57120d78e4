#include "os/door.hpp"

#include <gmock/gmock.h>

#include "base/test_folder.hpp"
#include "base/text.hpp"
#include "os/process.hpp"
#include "os/test_link.hpp"

namespace velka::os {
namespace {

TEST(Door, ReplacesAFileWholeOrNotAtAll) {
    const TestFolder folder;
    const auto name = to_path("配置.json");
    const auto door = Door::open(folder.path()).value();
    const auto written = door.write(name, "first");
    ASSERT_TRUE(written) << written.error().text();
    ASSERT_TRUE(door.write(name, "second\r\n"));
    {
        auto abandoned = door.writer(name).value();
        ASSERT_TRUE(abandoned.write("third"));
    }
    EXPECT_EQ(door.read(name).value(), "second\r\n");
    EXPECT_EQ(list_folder(folder.path()).value(), std::vector{folder / "配置.json"});
    EXPECT_TRUE(door.read("无.json").error().is_not_found());
    // Deeper than a path may be for most calls of the system.
    const auto deep = to_path(std::string(30, 'd') + "/" + std::string(100, 'e') + "/" +
                              std::string(100, 'f') + "/" + std::string(100, 'g'));
    {
        const auto made = door.make(deep);
        ASSERT_TRUE(made) << made.error().text();
        EXPECT_TRUE(made->write(name, "deep"));
        EXPECT_EQ(made->read(name).value_or(""), "deep");
    }
    EXPECT_TRUE(door.remove(to_path(std::string(30, 'd'))));
    EXPECT_FALSE(door.write("../配置.json", "out"));
    EXPECT_FALSE(door.write(folder / "配置.json", "absolute"));
}

// Another program of the operator's puts a link in place of a folder on the way, or of the file
// itself, to have what is written land elsewhere.
TEST(Door, RefusesALinkAtEveryStepBelowTheTopAndTakesTheTopAsItIsNamed) {
    const TestFolder root;
    const auto top = root / "配置";
    const auto victim = root / "别处";
    ASSERT_TRUE(create_folders(top / to_path("实")));
    ASSERT_TRUE(create_folders(victim));
    ASSERT_TRUE(write_file(victim / "a.json", "victim"));
    const TestLink folder_link(top / to_path("链"), victim);
    const TestLink file_link(top / to_path("实/a.json"), victim / "a.json");
    ASSERT_TRUE(folder_link.made() && file_link.made());
    const auto door = Door::open(top).value();
    const auto refused = door.write(to_path("链/a.json"), "through");
    ASSERT_FALSE(refused);
    EXPECT_TRUE(is_refused_link(refused.error())) << refused.error().text();
    EXPECT_THAT(refused.error().detail,
                testing::HasSubstr(path_text(top / to_path("链")) + " 是链接，不经它写入或删除"));
    EXPECT_FALSE(door.make(to_path("链/新")));
    EXPECT_FALSE(door.enter(to_path("链")));
    EXPECT_FALSE(door.read(to_path("链/a.json")));
    EXPECT_FALSE(door.read(to_path("实/a.json")));
    EXPECT_FALSE(door.remove_file(to_path("链/a.json")));
    EXPECT_FALSE(door.rename(to_path("实/a.json"), to_path("实/b.json")));
    EXPECT_FALSE(door.append(to_path("链/a.json")));
    std::ignore = door.remove(to_path("链/a.json"));
    // What a cut-off write left may be a link too.
    {
        const TestLink stale(top / to_path("实/c.json.tmp"), victim / "a.json");
        ASSERT_TRUE(stale.made());
        std::ignore = door.write(to_path("实/c.json"), "own");
        std::ignore = door.remove(to_path("实/c.json.tmp"));
        EXPECT_EQ(read_file(victim / "a.json").value_or(""), "victim");
    }
    // A write replaces the file's own link, and not what it leads to.
    EXPECT_TRUE(door.write(to_path("实/a.json"), "own"));
    EXPECT_EQ(read_file(victim / "a.json").value(), "victim");
    EXPECT_EQ(list_folder(victim).value(), std::vector{victim / "a.json"});
    EXPECT_EQ(door.read(to_path("实/a.json")).value(), "own");

    // The top may be a link the operator chose.
    const TestLink chosen(root / "选的", top);
    ASSERT_TRUE(chosen.made());
    const auto through = Door::open(root / "选的").value();
    EXPECT_TRUE(through.write(to_path("实/b.json"), "chosen"));
    EXPECT_EQ(read_file(top / to_path("实/b.json")).value(), "chosen");
}

TEST(Door, MakesRenamesAndRemovesBelowItself) {
    const TestFolder root;
    const auto door = Door::open_creating(root / "新/配置").value();
    {
        const auto folder = door.make(to_path("动作/子")).value();
        ASSERT_TRUE(folder.write(to_path("一.json"), "1"));
        EXPECT_EQ(folder.path(), root / "新/配置/动作/子");
    }
    EXPECT_TRUE(door.rename(to_path("动作/子/一.json"), to_path("动作/二.json")));
    EXPECT_FALSE(door.rename(to_path("动作/二.json"), to_path("动作/子"))) << "into a name in use";
    EXPECT_EQ(read_file(root / "新/配置/动作/二.json").value(), "1");
    const auto appended = door.append(to_path("日志.txt")).value();
    ASSERT_TRUE(write_all(appended.get(), "ab"));
    EXPECT_TRUE(door.remove(to_path("动作")));
    EXPECT_TRUE(door.remove(to_path("动作"))) << "what is missing is no failure";
    EXPECT_FALSE(path_exists(root / "新/配置/动作"));
    const auto names = door.entries().value();
    ASSERT_EQ(names.size(), 1U);
    EXPECT_EQ(names[0].name, to_wide("日志.txt"));
}

}  // namespace
}  // namespace velka::os
