#include "os/folders.hpp"

#include <windows.h>

#include <sddl.h>

#include <regex>

#include <gmock/gmock.h>

#include "base/files.hpp"
#include "base/text.hpp"

namespace velka::os {
namespace {

// The operator's own token, and the one that Windows gives the operator's programs when
// elevation was declined: the same, with Administrators counting only to deny.
struct Operator {
    Handle elevated;
    Handle declined;

    Operator() {
        HANDLE token = nullptr;
        OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &token);
        elevated.reset(token);
        BYTE administrators[SECURITY_MAX_SID_SIZE];
        DWORD size = sizeof(administrators);
        CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size);
        SID_AND_ATTRIBUTES deny_only{administrators, 0};
        HANDLE restricted = nullptr;
        CreateRestrictedToken(token, 0, 1, &deny_only, 0, nullptr, 0, nullptr, &restricted);
        declined.reset(restricted);
    }
};

bool may(const Handle& token, PSECURITY_DESCRIPTOR descriptor, DWORD access) {
    HANDLE client = nullptr;
    if (!DuplicateTokenEx(token.get(), TOKEN_QUERY, nullptr, SecurityIdentification,
                          TokenImpersonation, &client)) {
        ADD_FAILURE() << "DuplicateTokenEx: " << GetLastError();
        return false;
    }
    const Handle owned(client);
    GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                            FILE_ALL_ACCESS};
    PRIVILEGE_SET privileges{};
    DWORD privileges_size = sizeof(privileges);
    DWORD granted = 0;
    BOOL allowed = FALSE;
    if (!AccessCheck(descriptor, client, access, &mapping, &privileges, &privileges_size, &granted,
                     &allowed)) {
        ADD_FAILURE() << "AccessCheck: " << GetLastError();
        return false;
    }
    return allowed != FALSE;
}

// The permissions of a descriptor, as text.
std::wstring read_back(PSECURITY_DESCRIPTOR descriptor) {
    wchar_t* text = nullptr;
    ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                         DACL_SECURITY_INFORMATION, &text, nullptr);
    const Owned<wchar_t*, LocalFree> owned(text);
    return text == nullptr ? L"" : text;
}

// Wine keeps no descriptor on a folder, so what is read back is the one handed to it.
TEST(PrivateFolder, OnlyAnOperatorWithoutElevationMayWriteInTheFolderItMakes) {
    const Operator operator_;
    constexpr DWORD ADD_AND_WRITE = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | DELETE;
    for (const bool elevated : {true, false}) {
        const auto security = private_folder_security(elevated).value();
        const auto text = read_back(security.get());
        SCOPED_TRACE(to_utf8(text));
        EXPECT_TRUE(text.starts_with(L"D:P")) << "it takes nothing from the folder around it";

        // Owner and group, which a folder always has, for AccessCheck.
        PSECURITY_DESCRIPTOR whole = nullptr;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
            (L"O:BAG:BA" + text).c_str(), SDDL_REVISION_1, &whole, nullptr));
        const Owned<PSECURITY_DESCRIPTOR, LocalFree> owned(whole);
        EXPECT_TRUE(may(operator_.elevated, whole, ADD_AND_WRITE));
        EXPECT_TRUE(may(operator_.declined, whole, FILE_GENERIC_READ | FILE_GENERIC_EXECUTE));
        EXPECT_EQ(may(operator_.declined, whole, ADD_AND_WRITE), !elevated);
    }
}

TEST(PrivateFolder, OnlyTheFoldersMadeWithThePrefixAreRemoved) {
    constexpr auto PREFIX = "velka-folders-test";
    const auto made = create_private_folder(PREFIX, true).value();
    const auto with_file = create_private_folder(PREFIX, false).value();
    ASSERT_NE(made, with_file);
    ASSERT_TRUE(write_file(with_file / "update.zip", "zip"));
    EXPECT_TRUE(std::regex_match(path_text(made.filename()),
                                 std::regex("velka-folders-test-[0-9a-f]{16}")));

    const auto temp = made.parent_path();
    std::vector<fs::path> others;
    for (const auto* name : {"velka-folders-test-notes", "velka-folders-test-0123456789abcdeg",
                             "velka-folders-test-0123456789abcdef0",
                             "velka-folders-testx-0123456789abcdef", "other-0123456789abcdef"}) {
        others.push_back(temp / name);
        ASSERT_TRUE(create_folders(others.back()));
    }
    const auto a_file = temp / "velka-folders-test-fedcba9876543210";
    ASSERT_TRUE(write_file(a_file, "not a folder"));

    // One that cannot go, as when it is another user's.
    const auto held = create_private_folder(PREFIX, true).value();
    ASSERT_TRUE(write_file(held / "in use", "x"));
    Handle in_use(CreateFileW((held / "in use").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr));

    const auto staying = remove_private_folders(PREFIX);
    ASSERT_EQ(staying.size(), 1U);
    EXPECT_EQ(staying[0].first, held);
    EXPECT_FALSE(path_exists(made));
    EXPECT_FALSE(path_exists(with_file));
    for (const auto& other : others) {
        EXPECT_TRUE(is_folder(other)) << path_text(other);
        std::ignore = remove_tree(other);
    }
    EXPECT_TRUE(is_file(a_file));
    std::ignore = remove_tree(a_file);
    in_use.reset();
    EXPECT_TRUE(remove_private_folders(PREFIX).empty());
    EXPECT_FALSE(path_exists(held));
}

}  // namespace
}  // namespace velka::os
