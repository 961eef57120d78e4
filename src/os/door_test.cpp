#include "os/door.hpp"

#include <optional>

#include <gmock/gmock.h>

#include "base/scope_exit.hpp"
#include "base/test_folder.hpp"
#include "base/text.hpp"
#include "os/folders.hpp"
#include "os/process.hpp"
#include "os/test_link.hpp"
#include "tests/rig/wait.hpp"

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

// What is filled from outside, under whatever name a caller gives it, never becomes a file that
// Windows would load or run: not by a write, an append, a rename, a new folder or a copy.
TEST(Door, CreatesNoNameOfAKindThatWindowsWouldLoadOrRun) {
    const TestFolder root;
    const auto door = Door::open(root.path()).value();
    const auto present = to_path("有.json");
    ASSERT_TRUE(door.write(present, "{}"));
    constexpr const char* REFUSED[] = {
        "a.dll",
        "探针.DLL",
        "a.exe.",
        "a.exe. .",
        "a.dll:流",
        "run.cmd",
        "捷径.lnk",
        "s.ps1",
        "velka-desktop.exe.local",
        "velka-desktop.exe.manifest",
        "x.scr",
        "c.cpl",
        "k.sys",
    };
    for (const auto* name : REFUSED) {
        const auto path = to_path(name);
        EXPECT_FALSE(door.write(path, "MZ")) << name;
        EXPECT_FALSE(door.append(path)) << name;
        EXPECT_FALSE(door.rename(present, path)) << name;
        EXPECT_FALSE(door.make(path / "下")) << name;
    }
    EXPECT_EQ(list_folder(root.path()).value(), std::vector{root.path() / present});
    const auto refused = door.write("p.dll", "MZ");
    EXPECT_THAT(refused.error().detail, testing::HasSubstr("Windows 会加载或运行的文件类型"));

    // One step beside: names that only end like one, or hold one before their end.
    constexpr const char* TAKEN[] = {
        "coordinates.json.bad", "a.dll.bad", "dll", "exe.json", "图.dxf", "lnk"};
    for (const auto* name : TAKEN) {
        EXPECT_TRUE(door.write(to_path(name), "{}")) << name;
    }
}

// The update's hand-over: a program is copied only from the private folder that this process made
// and held since, and from nowhere else, whatever the folder is called; the same folder opened
// again by its name counts as any other.
TEST(Door, CopiesAProgramOnlyFromAPrivateFolderOfThisProcess) {
    const TestFolder root;
    const auto target = Door::open(root.path()).value();
    const auto private_folder = create_private_door("velka-door-test", false);
    ASSERT_TRUE(private_folder) << private_folder.error().text();
    const auto made = private_folder->path();
    const ScopeExit remove([&] { std::ignore = remove_tree(made); });
    const auto unpacked = private_folder->make(to_path("解压")).value();
    ASSERT_TRUE(unpacked.write("updater2.exe", "MZ new"));
    ASSERT_TRUE(target.copy_from(unpacked, "updater2.exe"));
    EXPECT_EQ(read_file(root / "updater2.exe").value(), "MZ new");

    // A folder of the same name made elsewhere, or the target itself, is no private folder.
    const TestFolder elsewhere;
    const auto look_alike =
        Door::open_creating(elsewhere.path() / made.filename() / to_path("解压")).value();
    ASSERT_TRUE(
        write_file(elsewhere.path() / made.filename() / to_path("解压") / "w.exe", "MZ planted"));
    EXPECT_FALSE(target.copy_from(look_alike, "w.exe"));
    EXPECT_FALSE(target.copy_from(target, "updater2.exe"));
    EXPECT_FALSE(
        target.copy_from(Door::open(made).value().enter(to_path("解压")).value(), "updater2.exe"));
    EXPECT_FALSE(path_exists(root / "w.exe"));
}

// The operator chose a link at the start, and turns it elsewhere afterwards, or renames the
// folder away and puts another in its place.
TEST(HeldTop, ADoorOpenedAtTheNameStartsFromTheFolderHeldWhereverTheNameLeadsNow) {
    const TestFolder root;
    const auto chosen = root / "选的";
    const auto first = root / "原来";
    const auto later = root / "后来";
    ASSERT_TRUE(create_folders(first / "actions"));
    ASSERT_TRUE(create_folders(later / "actions"));
    std::optional<TestLink> link(std::in_place, chosen, first);
    ASSERT_TRUE(link->made());
    {
        const HeldTop held(chosen, Door::open(chosen).value());
        link.reset();
        link.emplace(chosen, later);
        ASSERT_TRUE(link->made());

        ASSERT_TRUE(write_below(chosen, "hotkeys.json", "held"));
        ASSERT_TRUE(write_below(chosen, to_path("actions/新/a.json"), "below"));
        const auto below = Door::open(chosen / "actions").value();
        EXPECT_EQ(below.path(), chosen / "actions");
        EXPECT_EQ(below.read(to_path("新/a.json")).value_or(""), "below");
        EXPECT_TRUE(
            Door::open_creating(chosen / to_path("config_profiles/深")).value().write("p", "p"));
        EXPECT_EQ(Door::open(chosen.wstring() + L"\\").value().read("hotkeys.json").value_or(""),
                  "held");
        EXPECT_FALSE(Door::open(chosen / "没有"));
        EXPECT_TRUE(list_folder(later / "actions").value().empty());
        EXPECT_EQ(list_folder(later).value(), std::vector{later / "actions"});
        EXPECT_EQ(read_file(first / "hotkeys.json").value_or(""), "held");
        EXPECT_TRUE(is_file(first / to_path("config_profiles/深/p")));

        // A name beside it is left alone.
        const auto beside = Door::open(later).value();
        EXPECT_TRUE(beside.write("beside.json", "beside"));
        EXPECT_EQ(read_file(later / "beside.json").value_or(""), "beside");
    }
    EXPECT_TRUE(write_below(chosen, "hotkeys.json", "named"));
    EXPECT_EQ(read_file(later / "hotkeys.json").value_or(""), "named");
}

// A name that does not exist yet is made from the folder held above it, never through a link
// that was put on the way meanwhile.
TEST(HeldTop, ANameNotThereYetIsMadeByHandleFromTheFolderHeld) {
    const TestFolder root;
    const auto victim = root / "别处";
    ASSERT_TRUE(create_folders(victim));
    const auto name = root / "新" / "配置";
    {
        const HeldTop held(name, Door::open(root.path()).value());
        const TestLink planted(root / "新", victim);
        ASSERT_TRUE(planted.made());
        const auto refused = Door::open_creating(name);
        ASSERT_FALSE(refused);
        EXPECT_TRUE(is_refused_link(refused.error())) << refused.error().text();
        EXPECT_TRUE(list_folder(victim).value().empty());
    }
    const HeldTop held(name, Door::open(root.path()).value());
    const auto made = Door::open_creating(name);
    ASSERT_TRUE(made) << made.error().text();
    EXPECT_TRUE(made->write("hotkeys.json", "{}"));
    EXPECT_TRUE(is_file(name / "hotkeys.json"));
}

// A top that the operator names may be a link, also where it lies in a folder held: CONFIG_DIR in
// the temporary folder, an output folder in the configuration folder. What it leads to is taken,
// and judged as any other; a name below a folder held that the program makes up is not a link.
TEST(HeldTop, ATopThatTheOperatorNamesInTheFolderHeldMayBeALink) {
    if (!is_wine()) GTEST_SKIP() << "sets the folder's mode below Wine";
    const TestFolder root;
    const auto own = root / "我的";
    const auto locked = root / "只读";
    ASSERT_TRUE(create_folders(own));
    ASSERT_TRUE(create_folders(locked));
    const TestLink to_own(root / "配置", own);
    const TestLink to_locked(root / "别的", locked);
    ASSERT_TRUE(to_own.made() && to_locked.made());
    const LockedFolder lock(locked);
    ASSERT_TRUE(lock.locked());
    const HeldTop held(root.path(), Door::open(root.path()).value());

    const auto opened = Door::open_operators(root / "配置");
    ASSERT_TRUE(opened) << opened.error().text();
    EXPECT_TRUE(opened->write("hotkeys.json", "{}"));
    EXPECT_TRUE(is_file(own / "hotkeys.json"));
    const auto refused = Door::open_operators(root / "别的");
    ASSERT_FALSE(refused);
    EXPECT_TRUE(is_refused_top(refused.error())) << refused.error().text();
    const auto below = Door::open(root / "配置");
    ASSERT_FALSE(below);
    EXPECT_TRUE(is_refused_link(below.error())) << below.error().text();
}

// Without a held top, what is missing is made below the nearest folder that exists, by handle, so
// that a link put on the way meanwhile is refused.
TEST(Door, CreatesWhatIsMissingOfItsTopByHandle) {
    const TestFolder root;
    const auto victim = root / "别处";
    ASSERT_TRUE(create_folders(victim));
    const TestLink planted(root / "有", victim);
    ASSERT_TRUE(planted.made());
    const auto made = Door::open_creating(root.path() / to_path("新/深"));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->path(), root.path() / to_path("新/深"));
    EXPECT_TRUE(is_folder(root.path() / to_path("新/深")));
    EXPECT_TRUE(Door::open_creating(root.path() / to_path("有/新"))) << "the top as it is named";
    EXPECT_TRUE(is_folder(victim / to_path("新")));
}

// Elevated, as every program is under Wine, a top that the operator names is taken only where
// the operator could write without elevation; one that is a link to such a folder is taken.
TEST(Door, TakesATopThatTheOperatorNamesOnlyWhereTheOperatorMayWrite) {
    if (!is_wine()) GTEST_SKIP() << "sets the folder's mode below Wine";
    const TestFolder root;
    const auto locked = root / "只读";
    const auto open = root / "可写";
    ASSERT_TRUE(create_folders(locked));
    ASSERT_TRUE(create_folders(open));
    const TestLink to_open(root / "链", open);
    ASSERT_TRUE(to_open.made());
    const LockedFolder lock(locked);
    ASSERT_TRUE(lock.locked());

    const auto refused = Door::open_operators(locked);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(is_refused_top(refused.error()));
    EXPECT_EQ(refused.error().detail, path_text(locked) + " 不提权时不可写");
    EXPECT_TRUE(Door::open(locked)) << "the program's own folders are not judged";
    EXPECT_TRUE(Door::open_operators(open));
    EXPECT_TRUE(Door::open_operators(root / "链"));

    // What cannot be opened cannot be judged, and is refused: a folder that another program holds
    // without sharing it, by its name or through a link, and one that is not there.
    const auto held = own_handle(CreateFileW(open.c_str(), FILE_LIST_DIRECTORY, 0, nullptr,
                                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    ASSERT_TRUE(held);
    for (const auto& top : {open, root / "链", root / "没有"}) {
        const auto unjudged = Door::open_operators(top);
        ASSERT_FALSE(unjudged) << path_text(top);
        EXPECT_TRUE(is_refused_top(unjudged.error())) << path_text(top);
        EXPECT_THAT(unjudged.error().detail,
                    testing::StartsWith(path_text(top) + " 无法打开，不提权时能否写入无从判断"));
    }
}

// A folder shared among users, as one of drawings, where the operator's programs may add what they
// like: below a top that the operator names, the elevated Door changes only what the operator
// could change without elevation. Wine gives the rights of the mode for others to the operator
// where another user owns an entry.
TEST(Door, BelowATopOfTheOperatorsDoesOnlyWhatTheOperatorCould) {
    if (!is_wine()) GTEST_SKIP() << "gives files to another user below Wine";
    const TestFolder root;
    const auto theirs = root / "别人";
    ASSERT_TRUE(create_folders(theirs / to_path("深")));
    for (const auto* name : {"图.dxf", "深/图.dxf"})
        ASSERT_TRUE(write_file(theirs / to_path(name), "他们的"));
    ASSERT_TRUE(write_file(root / "我的.dxf", "我的"));
    const ScopeExit restore([&] {
        if (take_back(theirs, root.path())) {
            EXPECT_SOON(operator_may_write(theirs));
        }
    });
    ASSERT_TRUE(give_away(theirs));
    ASSERT_SOON(!operator_may_write(theirs / to_path("深")));

    const auto door = Door::open_operators(root.path());
    ASSERT_TRUE(door) << door.error().text();
    const auto entered = door->enter(to_path("别人"));
    ASSERT_TRUE(entered) << entered.error().text();
    const auto& below = *entered;
    const auto refused = [](const Result<>& done) {
        return !done && is_refused_top(done.error()) &&
               contains(done.error().detail, " 不提权时不可");
    };
    EXPECT_TRUE(refused(door->remove_file(to_path("别人/图.dxf"))));
    EXPECT_TRUE(refused(door->remove(to_path("别人"))));
    EXPECT_TRUE(refused(below.write(to_path("图.dxf"), "换了")));
    EXPECT_TRUE(refused(below.write(to_path("新.dxf"), "加了")));
    EXPECT_TRUE(refused(door->rename(to_path("别人/图.dxf"), to_path("拿走.dxf"))));
    EXPECT_FALSE(below.make(to_path("新")));
    for (const auto* name : {"图.dxf", "深/图.dxf"}) {
        EXPECT_EQ(read_file(theirs / to_path(name)).value_or(""), "他们的") << name;
    }
    EXPECT_EQ(names_in(theirs), "图.dxf 深");
    EXPECT_EQ(below.read(to_path("图.dxf")).value_or(""), "他们的") << "what others may read";

    // The operator's own, one step beside: replaced, renamed and removed as ever.
    EXPECT_TRUE(door->write(to_path("我的.dxf"), "又是我的"));
    EXPECT_TRUE(door->rename(to_path("我的.dxf"), to_path("还是我的.dxf")));
    EXPECT_TRUE(door->remove_file(to_path("还是我的.dxf")));
    EXPECT_FALSE(path_exists(root / "还是我的.dxf"));
    // Of a link only the link is replaced, as ever.
    ASSERT_TRUE(write_file(root / "别处.json", "别处"));
    const TestLink link(root / "链.json", root / "别处.json");
    ASSERT_TRUE(link.made());
    EXPECT_TRUE(door->write(to_path("链.json"), "新"));
    EXPECT_EQ(read_file(root / "别处.json").value_or(""), "别处");
    EXPECT_EQ(read_file(root / "链.json").value_or(""), "新");
    // The program's own Door is no operator's, and is not judged.
    EXPECT_TRUE(Door::open(theirs).value().remove_file(to_path("深/图.dxf")));
}

}  // namespace
}  // namespace velka::os
