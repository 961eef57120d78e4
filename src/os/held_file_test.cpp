#include "os/held_file.hpp"

#include <windows.h>

#include <optional>

#include <gtest/gtest.h>

#include "base/scope_exit.hpp"
#include "base/test_folder.hpp"
#include "base/text.hpp"
#include "os/process.hpp"
#include "os/protection.hpp"
#include "os/system.hpp"
#include "os/test_link.hpp"
#include "tests/rig/wait.hpp"

namespace velka::os {
namespace {

TEST(HeldFile, NobodyWritesRenamesOrDeletesWhatIsHeld) {
    const TestFolder folder;
    const auto file = folder / "检查过的 文件.dll";
    ASSERT_TRUE(write_file(file, "MZ"));
    {
        const auto held = HeldFile::open(file).value();
        EXPECT_FALSE(own_handle(CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                            OPEN_EXISTING, 0, nullptr)));
        EXPECT_FALSE(MoveFileW(file.c_str(), (folder / "别的.dll").c_str()));
        EXPECT_FALSE(DeleteFileW(file.c_str()));
        EXPECT_EQ(read_file(file).value(), "MZ");
    }
    EXPECT_TRUE(DeleteFileW(file.c_str()));
    EXPECT_FALSE(HeldFile::open(folder.path()));
}

// Two names of one file give one path; that of another file, which only looks alike, another.
TEST(HeldFile, IsNamedByWhereItLiesWhateverNameLedThere) {
    const TestFolder program;
    const TestFolder outside;
    ASSERT_TRUE(create_folders(program / "config_profiles"));
    ASSERT_TRUE(write_file(program / "config_profiles\\p.json", "MZ"));
    ASSERT_TRUE(write_file(outside / "p.json", "MZ"));
    const TestLink link(program / "档案", outside.path());
    ASSERT_TRUE(link.made());
    const auto real = final_path(program / "config_profiles\\p.json").value();
    const auto program_folder = final_path(program.path()).value();
    EXPECT_TRUE(lies_below(real, program_folder));
    EXPECT_FALSE(lies_below(program_folder, program_folder));

    const auto by_short_name = short_name(program / "config_profiles") / "p.json";
    ASSERT_NE(path_text(by_short_name), path_text(program / "config_profiles\\p.json"));
    EXPECT_EQ(HeldFile::open(by_short_name).value().path(), real);
    EXPECT_EQ(HeldFile::open(to_path(to_upper(path_text(program / "CONFIG_PROFILES\\p.json"))))
                  .value()
                  .path(),
              real);
    const auto through_link = HeldFile::open(program / "档案\\p.json").value().path();
    EXPECT_EQ(through_link, final_path(outside / "p.json").value());
    EXPECT_FALSE(lies_below(through_link, program_folder));
}

constexpr auto REPORT_FOLDER = "VELKA_RUNNING_PROGRAM_REPORT";

// Run by the next test in a copy of this program, started through a link that is turned while it
// waits: what it then loads by name, and whether it takes a file in its folder that the operator
// could change.
TEST(RunningProgramChild, SaysWhatItLoadsAndTrustsOnceTheLinkItWasStartedByIsTurned) {
    const auto report = environment_variable(REPORT_FOLDER);
    if (!report) GTEST_SKIP() << "only in the copy that the next test starts";
    const auto folder = to_path(*report);
    search_dlls_only_in_own_and_system_folders();
    ASSERT_TRUE(write_file(folder / "ready", path_text(program_folder())));
    ASSERT_SOON(path_exists(folder / "go"));
    const HMODULE planted = LoadLibraryExW(L"planted.dll", nullptr, 0);
    const auto load = planted == nullptr ? std::to_string(GetLastError()) : "loaded";
    const auto writable = program_file(program_folder() / "writable.dll", ProgramKind::Library);
    ASSERT_TRUE(
        write_file(folder / "report", fmt::format("{}\n{}", load, writable ? "taken" : "refused")));
}

// Elevated, as every program under Wine is: the folder is given away, as under Program Files, so
// that only the file left open to others is one that the operator could change.
TEST(RunningProgram, IsJudgedWhereItRunsNotWhereTheLinkItWasStartedByLeadsNow) {
    if (!is_wine()) GTEST_SKIP() << "gives the folder away below Wine";
    const TestFolder root;
    const auto installed = root / "安装";
    const auto elsewhere = root / "别处";
    const auto report = root / "报告";
    for (const auto& folder : {installed, elsewhere, report}) ASSERT_TRUE(create_folders(folder));
    for (const auto& folder : {installed, elsewhere}) {
        ASSERT_TRUE(CopyFileW(module_path().c_str(), (folder / "child.exe").c_str(), TRUE));
    }
    // Found there, it would fail to load as no DLL, rather than not be found.
    ASSERT_TRUE(write_file(elsewhere / "planted.dll", "no DLL"));
    ASSERT_TRUE(write_file(installed / "writable.dll", "MZ"));
    const ScopeExit restore([&] { std::ignore = take_back(installed, root.path()); });
    ASSERT_TRUE(give_away(installed));
    ASSERT_SOON(!changeable_without_elevation(installed / "child.exe"));
    ASSERT_TRUE(change_mode("o+w", installed / "writable.dll"));
    ASSERT_SOON(changeable_without_elevation(installed / "writable.dll"));

    std::optional<TestLink> link(std::in_place, root / "捷径", installed);
    ASSERT_TRUE(link->made());
    SetEnvironmentVariableW(to_wide(REPORT_FOLDER).c_str(), report.c_str());
    auto child =
        start_process({.program = root / "捷径" / "child.exe",
                       .arguments = {"--gtest_filter=RunningProgramChild.SaysWhatItLoads*"},
                       .dies_with_us = true});
    SetEnvironmentVariableW(to_wide(REPORT_FOLDER).c_str(), nullptr);
    ASSERT_TRUE(child) << child.error().text();
    ASSERT_SOON(path_exists(report / "ready"));
    EXPECT_EQ(read_file(report / "ready").value(), path_text(final_path(installed).value()));

    link.reset();
    link.emplace(root / "捷径", elsewhere);
    ASSERT_TRUE(link->made());
    ASSERT_TRUE(write_file(report / "go", ""));
    EXPECT_EQ(child->wait_for(rig::PATIENCE), 0U);
    EXPECT_EQ(read_file(report / "report").value(),
              fmt::format("{}\nrefused", ERROR_MOD_NOT_FOUND));
}

// Run by the next test in a copy of this program, started through a link that is gone before it
// asks where it runs.
TEST(RunningProgramChild, SaysWhereItRunsOnceTheLinkItWasStartedByIsGone) {
    const auto report = environment_variable(REPORT_FOLDER);
    if (!report) GTEST_SKIP() << "only in the copy that the next test starts";
    const auto folder = to_path(*report);
    ASSERT_TRUE(write_file(folder / "ready", ""));
    ASSERT_SOON(path_exists(folder / "go"));
    ASSERT_TRUE(write_file(folder / "report", path_text(program_folder())));
}

// Elevated, as every program under Wine is.
TEST(RunningProgram, WhoseFileCannotBeHadGoesNoFurther) {
    if (!is_wine()) GTEST_SKIP() << "removes the link below Wine";
    const TestFolder root;
    const auto installed = root / "安装";
    const auto report = root / "报告";
    for (const auto& folder : {installed, report}) ASSERT_TRUE(create_folders(folder));
    ASSERT_TRUE(CopyFileW(module_path().c_str(), (installed / "child.exe").c_str(), TRUE));
    std::optional<TestLink> link(std::in_place, root / "捷径", installed);
    ASSERT_TRUE(link->made());
    SetEnvironmentVariableW(to_wide(REPORT_FOLDER).c_str(), report.c_str());
    auto child = start_process(
        {.program = root / "捷径" / "child.exe",
         .arguments = {"--gtest_filter=RunningProgramChild.SaysWhereItRunsOnceTheLink*"},
         .dies_with_us = true});
    SetEnvironmentVariableW(to_wide(REPORT_FOLDER).c_str(), nullptr);
    ASSERT_TRUE(child) << child.error().text();
    ASSERT_SOON(path_exists(report / "ready"));
    link.reset();
    ASSERT_TRUE(write_file(report / "go", ""));
    EXPECT_EQ(child->wait_for(rig::PATIENCE), 1U);
    EXPECT_FALSE(path_exists(report / "report")) << read_file(report / "report").value_or("");
}

}  // namespace
}  // namespace velka::os
