#include "os/process.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include "base/scope_exit.hpp"
#include "base/test_folder.hpp"
#include "base/text.hpp"
#include "os/held_file.hpp"
#include "os/system.hpp"
#include "os/test_link.hpp"
#include "tests/rig/wait.hpp"

namespace velka::os {
namespace {

struct Rights {
    bool administrators = false;  // counts to allow, not only to deny
    DWORD integrity = 0;
};

Rights rights_of(HANDLE process) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token)) {
        ADD_FAILURE() << "OpenProcessToken: " << GetLastError();
        return {};
    }
    const Handle owned(token);
    Rights rights;
    std::vector<char> groups(64 * 1024);
    DWORD size = 0;
    if (GetTokenInformation(token, TokenGroups, groups.data(), groups.size(), &size)) {
        const auto* list = reinterpret_cast<TOKEN_GROUPS*>(groups.data());
        for (DWORD index = 0; index < list->GroupCount; ++index) {
            const auto& group = list->Groups[index];
            if (IsWellKnownSid(group.Sid, WinBuiltinAdministratorsSid)) {
                rights.administrators = (group.Attributes & SE_GROUP_USE_FOR_DENY_ONLY) == 0;
            }
        }
    }
    std::vector<char> label(256);
    if (GetTokenInformation(token, TokenIntegrityLevel, label.data(), label.size(), &size)) {
        const auto sid = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(label.data())->Label.Sid;
        rights.integrity = *GetSidSubAuthority(sid, *GetSidSubAuthorityCount(sid) - 1);
    }
    return rights;
}

// Elevated, as every program is under Wine.
TEST(Process, AChildStartedUnelevatedHasNoAdministratorsRights) {
    ASSERT_TRUE(is_elevated());
    const auto own = rights_of(GetCurrentProcess());
    EXPECT_TRUE(own.administrators);
    for (const bool unelevated : {true, false}) {
        SCOPED_TRACE(unelevated ? "unelevated" : "as we are");
        // It waits for its input to end.
        auto child = start_process({.program = LR"(C:\windows\system32\cmd.exe)",
                                    .input = Stream::Pipe,
                                    .unelevated = unelevated});
        ASSERT_TRUE(child) << child.error().text();
        const auto rights = rights_of(child->handle.get());
        EXPECT_EQ(rights.administrators, !unelevated);
        // Wine gives a child the integrity of whoever starts it, whatever its token says.
        EXPECT_LE(rights.integrity, own.integrity);
        child->input.reset();
        EXPECT_TRUE(child->wait_for(10s)) << "cmd.exe did not end with its input";
    }
}

// Whatever lies in the program's own folder passes program_file, however it is started; what lies
// elsewhere, as Windows' own programs, starts as it is.
TEST(Process, AProgramOfTheOwnFolderStartsOnlyAsOneOfItsOwn) {
    const auto planted = program_folder() / to_path("进程测试.com");
    ASSERT_TRUE(write_file(planted, "MZ"));
    const ScopeExit remove([&] { DeleteFileW(planted.c_str()); });
    const auto started = start_process({.program = planted});
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().detail, path_text(planted) + " 不是 .exe 文件，不启动");

    auto child = start_process({.program = system_program("cmd.exe"), .input = Stream::Pipe});
    ASSERT_TRUE(child) << child.error().text();
    child->input.reset();
    EXPECT_TRUE(child->wait_for(10s));
}

// The ring's icons come from its configuration, which the operator's side may write.
TEST(System, OnlyAFileOnADriveOfThisMachineLiesOnALocalDrive) {
    for (const auto* local : {L"C:\\图标\\a.png", L"C:/图标/a.png", L"a.png", L"..\\a.png"}) {
        EXPECT_TRUE(lies_on_local_drive(local)) << path_text(local);
    }
    for (const auto* remote : {L"\\\\host\\share\\a.png", L"//host/share/a.png",
                               L"\\/host/share/a.png", L"\\\\?\\UNC\\host\\share\\a.png",
                               L"\\\\.\\pipe\\a.png", L"\\\\?\\C:\\a.png", L"B:\\a.png"}) {
        EXPECT_FALSE(lies_on_local_drive(remote)) << path_text(remote);
    }
}

constexpr auto TEMP_REPORT = "VELKA_TEMP_FOLDER_REPORT";

// Run by the next test in a process of its own, as the temporary folder is chosen once.
TEST(TempFolderChild, SaysWhichFolderItTook) {
    const auto report = environment_variable(TEMP_REPORT);
    if (!report) GTEST_SKIP() << "only in the process that the next test starts";
    const auto temp = temp_folder();
    ASSERT_TRUE(write_file(to_path(*report), temp ? path_text(*temp) : "none"));
}

// Elevated, as every program is under Wine.
TEST(System, ATempFolderThatTheOperatorCouldNotWriteIsNotTakenAlsoWhereNoOtherCanBeMade) {
    if (!is_wine()) GTEST_SKIP() << "sets the folder's mode below Wine";
    const TestFolder root;
    const auto named = root / "只读临时";
    ASSERT_TRUE(create_folders(named));
    const LockedFolder locked(named);
    ASSERT_TRUE(locked.locked());
    const auto report = root / "报告.txt";
    const auto tmp = environment_variable("TMP");
    const ScopeExit restore_tmp(
        [&] { SetEnvironmentVariableW(L"TMP", tmp ? to_wide(*tmp).c_str() : nullptr); });
    const auto taken = [&] {
        SetEnvironmentVariableW(L"TMP", named.c_str());
        SetEnvironmentVariableW(to_wide(TEMP_REPORT).c_str(), report.c_str());
        auto child = start_process({.program = module_path(),
                                    .arguments = {"--gtest_filter=TempFolderChild.*"},
                                    .dies_with_us = true});
        SetEnvironmentVariableW(to_wide(TEMP_REPORT).c_str(), nullptr);
        EXPECT_TRUE(child) << child.error().text();
        EXPECT_TRUE(child && child->wait_for(rig::PATIENCE) == 0U);
        return read_file(report).value_or("(no report)");
    };
    std::wstring windows(MAX_PATH, L'\0');
    windows.resize(GetSystemWindowsDirectoryW(windows.data(), MAX_PATH));
    const auto windows_temp = fs::path(windows) / "Temp";

    // A private folder, in Windows' own, stands in for it.
    EXPECT_TRUE(
        lies_below(final_path(to_path(taken())).value_or(""), final_path(windows_temp).value()));
    // Where none can be made, there is none.
    const auto moved = fs::path(windows) / "Temp.moved";
    ASSERT_TRUE(MoveFileW(windows_temp.c_str(), moved.c_str()));
    const ScopeExit restore([&] { MoveFileW(moved.c_str(), windows_temp.c_str()); });
    EXPECT_EQ(taken(), "none");
}

}  // namespace
}  // namespace velka::os
