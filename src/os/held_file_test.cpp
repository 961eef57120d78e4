#include "os/held_file.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include "base/test_folder.hpp"
#include "base/text.hpp"
#include "os/test_link.hpp"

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

}  // namespace
}  // namespace velka::os
