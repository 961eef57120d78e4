/*
 * Tests private folders, the judgement of an operator's rights, and removal through a held folder.
 * Where Wine cannot supply a descriptor, one is written as text, parsed and judged against a token
 * in which Administrators only deny; where a real folder is needed, its mode is changed or names
 * are swapped while handles stay open. One test starts this program again with a filter and an
 * environment variable, because the operator's token is cached at the first judgement, which must
 * there fall while the thread acts as the operator.
 */
#include "os/folders.hpp"

#include <windows.h>

#include <sddl.h>

#include <regex>

#include <gmock/gmock.h>

#include "base/files.hpp"
#include "base/test_folder.hpp"
#include "base/text.hpp"
#include "os/held_file.hpp"
#include "os/process.hpp"
#include "os/protection.hpp"
#include "os/system.hpp"
#include "os/test_link.hpp"
#include "tests/rig/wait.hpp"

namespace velka::os {
namespace {

// The operator's own token, and the one that Windows gives the operator's programs when
// elevation was declined: the same, with Administrators counting only to deny.
struct Operator {
    Handle elevated;
    Handle declined;

    Operator() {
        HANDLE token = nullptr;
        // All access includes the right to duplicate, which CreateRestrictedToken below and
        // DuplicateTokenEx in token_may both need.
        OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &token);
        elevated.reset(token);
        BYTE administrators[SECURITY_MAX_SID_SIZE];
        DWORD size = sizeof(administrators);
        CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size);
        SID_AND_ATTRIBUTES deny_only{administrators, 0};
        HANDLE restricted = nullptr;
        // Only the list of SIDs to disable is filled, with the one entry for Administrators; no
        // privilege is deleted and no restricting SID added. Entries that grant to BA then stop
        // counting for `declined`, while those for BU or for the user still do.
        CreateRestrictedToken(token, 0, 1, &deny_only, 0, nullptr, 0, nullptr, &restricted);
        declined.reset(restricted);
    }
};

bool may(const Handle& token, PSECURITY_DESCRIPTOR descriptor, DWORD access) {
    return token_may(token.get(), descriptor, access);
}

// A descriptor from its text; empty where the text is none.
Owned<PSECURITY_DESCRIPTOR, LocalFree> parsed_security(const std::wstring& text) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1, &descriptor,
                                                         nullptr);
    return Owned<PSECURITY_DESCRIPTOR, LocalFree>(descriptor);
}

std::wstring user_sid() {
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    const Handle owned_token(token);
    // Sized for the structure and the longest SID behind it, so no first call is needed to ask for
    // the size.
    std::vector<char> user(SECURITY_MAX_SID_SIZE + sizeof(TOKEN_USER));
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, user.data(), user.size(), &size);
    wchar_t* text = nullptr;
    ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &text);
    const Owned<wchar_t*, LocalFree> owned(text);
    // The text is copied into the result before `owned` frees it. A failed conversion gives an
    // empty string.
    return text == nullptr ? L"" : text;
}

// The permissions of a descriptor, as text.
std::wstring read_back(PSECURITY_DESCRIPTOR descriptor) {
    wchar_t* text = nullptr;
    // Only the permissions are asked for, so the text begins with "D:" and a test can put an owner
    // and group of its own in front.
    ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                         DACL_SECURITY_INFORMATION, &text, nullptr);
    const Owned<wchar_t*, LocalFree> owned(text);
    return text == nullptr ? L"" : text;
}

// Wine keeps no descriptor on a folder, so what is read back is the one handed to it.
TEST(PrivateFolder, OnlyAnOperatorWithoutElevationMayWriteInTheFolderItMakes) {
    const Operator operator_;
    // Rights that the users' entry of 0x1200a9 does not contain, so the declined token can have
    // them only through an entry for the user.
    constexpr DWORD ADD_AND_WRITE = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | DELETE;
    for (const bool elevated : {true, false}) {
        const auto security = private_folder_security(elevated).value();
        const auto text = read_back(security.get());
        SCOPED_TRACE(to_utf8(text));
        EXPECT_TRUE(text.starts_with(L"D:P")) << "it takes nothing from the folder around it";

        // Owner and group, which a folder always has, for AccessCheck.
        const auto owned = parsed_security(L"O:BAG:BA" + text);
        ASSERT_TRUE(owned);
        PSECURITY_DESCRIPTOR whole = owned.get();
        EXPECT_TRUE(may(operator_.elevated, whole, ADD_AND_WRITE));
        // Reading is 0x120089 and running 0x1200a0, together 0x1200a9: exactly what the entry for
        // the users grants, with nothing to spare.
        EXPECT_TRUE(may(operator_.declined, whole, FILE_GENERIC_READ | FILE_GENERIC_EXECUTE));
        // The whole mask has to be granted at once. With `elevated` true nothing but SY and BA
        // grants it, and BA does not count for this token; with false the entry for the user's own
        // SID does.
        EXPECT_EQ(may(operator_.declined, whole, ADD_AND_WRITE), !elevated);
    }
}

TEST(PrivateFolder, AnEarlierAttemptGoesOnlyWhenNobodyElseCouldHaveChangedIt) {
    const auto user = user_sid();
    const auto made = [&](bool elevated) {
        // private_folder_security names no owner, so the one that a folder would get is put in
        // front: the administrators when elevated, else the user.
        return (elevated ? L"O:BA" : L"O:" + user) +
               read_back(private_folder_security(elevated).value().get());
    };
    // The same entries that private_folder_security gives when elevated, written out so that the
    // cases can vary the owner, the P and what is appended.
    const std::wstring own = L"(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
    struct Case {
        std::wstring descriptor;
        bool elevated;
        bool removed;
    };
    // Each refused case with elevation breaks at least one condition. The user as owner fails
    // first; "D:" without P fails as not protected; 0x100116 and GA give others changing rights;
    // NO_ACCESS_CONTROL yields a null list, and "O:BA" alone none at all. The appended D entry
    // passes, as denying adds no right. In the last case the administrators own the folder but,
    // without elevation, the user is expected.
    const Case cases[] = {
        {made(true), true, true},
        {made(false), false, true},
        {L"O:SYD:P" + own, true, true},
        {L"O:BAD:P" + own + L"(D;OICI;FA;;;WD)", true, true},
        // Made by the user, or by somebody who wrote the name and the permissions.
        {L"O:" + user + L"D:P" + own, true, false},
        {made(false), true, false},
        {L"O:BAD:" + own, true, false},
        {L"O:BAD:P" + own + L"(A;OICI;0x100116;;;BU)", true, false},
        {L"O:BAD:P" + own + L"(A;OICI;GA;;;AU)", true, false},
        {L"O:BAD:NO_ACCESS_CONTROL", true, false},
        {L"O:BA", true, false},
        // What Wine reports for any folder: the user owns it, with permissions from its mode.
        {L"O:" + user + L"D:(A;OICI;FA;;;SY)(A;OICI;FA;;;" + user + L")(A;OICI;0x1200a9;;;WD)",
         true, false},
        {L"O:" + user + L"D:(A;OICI;FA;;;SY)(A;OICI;FA;;;" + user + L")(A;OICI;0x1200a9;;;WD)",
         false, true},
        {L"O:BAD:P" + own, false, false},
    };
    PSID user_id = nullptr;
    ASSERT_TRUE(ConvertStringSidToSidW(user.c_str(), &user_id));
    // Conversion allocates the SID with LocalAlloc, so LocalFree releases it. It has to outlive
    // the loop, which passes the bare pointer.
    const Owned<PSID, LocalFree> owned_user(user_id);
    for (const auto& [descriptor, elevated, removed] : cases) {
        const auto parsed = parsed_security(descriptor);
        ASSERT_TRUE(parsed) << to_utf8(descriptor);
        EXPECT_EQ(is_unchanged_private_folder(parsed.get(), elevated, user_id), removed)
            << to_utf8(descriptor) << (elevated ? " elevated" : "");
    }
}

// Wine keeps no owner, so when elevated it keeps every folder; without elevation the user owns it.
TEST(PrivateFolder, OnlyTheFoldersMadeWithThePrefixAreRemoved) {
    constexpr auto PREFIX = "velka-folders-test";
    const auto made = create_private_folder(PREFIX, true).value();
    // Made without elevation but met by both removals below, as the name does not show how a
    // folder was made.
    const auto with_file = create_private_folder(PREFIX, false).value();
    ASSERT_NE(made, with_file);
    ASSERT_TRUE(write_file(with_file / "update.zip", "zip"));
    EXPECT_TRUE(std::regex_match(path_text(made.filename()),
                                 std::regex("velka-folders-test-[0-9a-f]{16}")));

    const auto temp = made.parent_path();
    std::vector<fs::path> others;
    // Each name misses by one thing: no 16 digits after the dash, a "g" among them, a seventeenth
    // digit, a letter between prefix and dash, and another prefix.
    for (const auto* name : {"velka-folders-test-notes", "velka-folders-test-0123456789abcdeg",
                             "velka-folders-test-0123456789abcdef0",
                             "velka-folders-testx-0123456789abcdef", "other-0123456789abcdef"}) {
        others.push_back(temp / name);
        ASSERT_TRUE(create_folders(others.back()));
    }
    // The name has the right form, so only the test for a folder keeps it. It is passed over
    // without being reported among those that stay.
    const auto a_file = temp / "velka-folders-test-fedcba9876543210";
    ASSERT_TRUE(write_file(a_file, "not a folder"));

    // One that cannot go, as when it is another user's.
    const auto held = create_private_folder(PREFIX, true).value();
    ASSERT_TRUE(write_file(held / "in use", "x"));
    // Opened without FILE_SHARE_DELETE, so the file cannot be deleted while the handle is open,
    // and the folder around it cannot become empty.
    Handle in_use(CreateFileW((held / "in use").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr));

    // Judged as elevated, the folders `made`, `with_file` and `held` are all refused over their
    // owner, before anything in them is deleted; hence three, all with the same reason.
    const auto kept = remove_private_folders(PREFIX, true);
    EXPECT_EQ(kept.size(), 3U);
    for (const auto& [folder, why] : kept) {
        EXPECT_TRUE(is_folder(folder)) << path_text(folder);
        EXPECT_THAT(why.text(), testing::HasSubstr("不能确认是本程序此前所建"));
    }

    // Judged without elevation the user's ownership is enough, so two of the three go. `held`
    // passes the judgement as well, but its removal fails on the open file.
    const auto staying = remove_private_folders(PREFIX, false);
    ASSERT_EQ(staying.size(), 1U);
    EXPECT_EQ(staying[0].first, held);
    EXPECT_FALSE(path_exists(made));
    EXPECT_FALSE(path_exists(with_file));
    for (const auto& other : others) {
        EXPECT_TRUE(is_folder(other)) << path_text(other);
        // These names are none that remove_private_folders takes, so the test has to clear them
        // away itself.
        std::ignore = remove_tree(other);
    }
    EXPECT_TRUE(is_file(a_file));
    std::ignore = remove_tree(a_file);
    in_use.reset();
    // With the handle closed, the same call finishes what it could not do before: a folder that
    // stayed is found again by its name and tried anew.
    EXPECT_TRUE(remove_private_folders(PREFIX, false).empty());
    EXPECT_FALSE(path_exists(held));
}

// Sharing for deletion is what lets a test rename the folder while it is held. The default access
// is the least with which its security can be read.
Handle hold(const fs::path& folder, ACCESS_MASK access = READ_CONTROL) {
    return own_handle(CreateFileW(folder.c_str(), access,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// Wine gives a folder the permissions of its mode, and every program runs elevated there, with an
// unelevated twin: so a folder of mode 555 is one that only an administrator could change.
TEST(UnelevatedMay, JudgesTheHeldFolderWhateverItsNameLeadsToNow) {
    if (!is_wine()) GTEST_SKIP() << "sets the folder's mode below Wine";
    const TestFolder root;
    const auto open = root / "可写";
    const auto locked = root / "只读";
    ASSERT_TRUE(create_folders(open));
    ASSERT_TRUE(create_folders(locked));
    ASSERT_TRUE(change_mode("555", locked));
    ASSERT_SOON(!operator_may_write(locked));

    const auto held_open = hold(open);
    const auto held_locked = hold(locked);
    ASSERT_TRUE(held_open && held_locked);
    constexpr ACCESS_MASK ADD = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY;
    EXPECT_TRUE(unelevated_may(held_open.get(), ADD));
    EXPECT_FALSE(unelevated_may(held_locked.get(), ADD));
    // One right by itself is refused too, so the refusal above does not merely come from asking
    // for two at once.
    EXPECT_FALSE(unelevated_may(held_locked.get(), FILE_ADD_FILE));
    // Shows that the refusals come from the folder's permissions and not from a descriptor that
    // could not be read, which would give false here as well.
    EXPECT_TRUE(unelevated_may(held_locked.get(), FILE_LIST_DIRECTORY | FILE_TRAVERSE));

    // The names swapped: each held folder is judged as before, the names as they lead now.
    ASSERT_TRUE(MoveFileW(open.c_str(), (root / "换走").c_str()));
    // The locked folder now bears the name that `open` holds, and the writable one is called 换走.
    // `held_locked` still refers to the former, and operator_may_write, which goes by name, finds
    // it as well.
    ASSERT_TRUE(MoveFileW(locked.c_str(), open.c_str()));
    EXPECT_TRUE(unelevated_may(held_open.get(), ADD));
    EXPECT_FALSE(unelevated_may(held_locked.get(), ADD));
    EXPECT_FALSE(operator_may_write(open));

    // A handle that may not read its security is refused rather than taken as writable.
    const auto blind = hold(root / "换走", FILE_READ_ATTRIBUTES);
    ASSERT_TRUE(blind);
    EXPECT_FALSE(unelevated_may(blind.get(), ADD));
    // `open` is a path and leads to the locked folder since the swap, so this loosens the folder
    // that `held_locked` holds. The judgement must follow, as the descriptor is read anew for each
    // call and only the token is cached.
    ASSERT_TRUE(change_mode("755", open));
    EXPECT_SOON(unelevated_may(held_locked.get(), ADD));
}

// Carries the folder's path from the test that starts the child to the one that runs in it; unset,
// the child's test skips itself.
constexpr auto JUDGED_FOLDER = "VELKA_JUDGED_WHILE_ACTING";

// Run by the next test in a process of its own, so that its first judgement is made while the
// thread acts as the operator, as a Door's work below an operator's top does.
TEST(UnelevatedMayChild, JudgesWhileTheThreadActsAsTheOperator) {
    const auto folder = environment_variable(JUDGED_FOLDER);
    if (!folder) GTEST_SKIP() << "only in the process that the next test starts";
    const auto root = to_path(*folder);
    // Both are opened before the thread changes its identity, so opening them does not depend on
    // what the operator may do.
    const auto held_open = hold(root / to_path("可写"));
    const auto held_locked = hold(root / to_path("只读"));
    ASSERT_TRUE(held_open && held_locked);
    const auto primary = unelevated_token().value();
    HANDLE twin = nullptr;
    // SetThreadToken wants an impersonation token opened with TOKEN_IMPERSONATE, so the primary
    // one is duplicated into that kind.
    ASSERT_TRUE(DuplicateTokenEx(primary.get(), TOKEN_IMPERSONATE | TOKEN_QUERY, nullptr,
                                 SecurityImpersonation, TokenImpersonation, &twin));
    const Handle acting(twin);
    ASSERT_TRUE(SetThreadToken(nullptr, acting.get()));
    constexpr ACCESS_MASK ADD = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY;
    // The first judgement of this process: operator_token has to drop the thread's identity, read
    // the process's token and take the identity up again.
    EXPECT_TRUE(unelevated_may(held_open.get(), ADD));
    EXPECT_FALSE(unelevated_may(held_locked.get(), ADD));
    // Tells a real refusal from an unknown one. Had the token or the descriptor been unreadable,
    // unelevated_may would be false as well, but unelevated_might would be true.
    EXPECT_FALSE(unelevated_might(held_locked.get(), ADD));
    HANDLE still = nullptr;
    // This succeeds only while the thread carries a token, so it would fail if the judgement had
    // left the thread with the process's own rights.
    EXPECT_TRUE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &still))
        << "the thread acts as the operator again";
    const Handle still_acting(still);
    // The rest of the process should not go on under the operator's token.
    RevertToSelf();
}

TEST(UnelevatedMay, JudgesAlsoWhileTheThreadActsAsTheOperator) {
    if (!is_wine()) GTEST_SKIP() << "sets the folder's mode below Wine";
    const TestFolder root;
    ASSERT_TRUE(create_folders(root / "可写"));
    ASSERT_TRUE(create_folders(root / "只读"));
    const LockedFolder locked(root / "只读");
    ASSERT_TRUE(locked.locked());
    // Set in this process for the child to find, and cleared straight after the start so that
    // nothing run later sees it.
    SetEnvironmentVariableW(to_wide(JUDGED_FOLDER).c_str(), root.path().c_str());
    // The filter picks just the child's suite, so the new process does not come round to this test
    // and start another.
    auto child = start_process({.program = module_path(),
                                .arguments = {"--gtest_filter=UnelevatedMayChild.*"},
                                .output = Stream::Pipe,
                                .dies_with_us = true});
    SetEnvironmentVariableW(to_wide(JUDGED_FOLDER).c_str(), nullptr);
    ASSERT_TRUE(child) << child.error().text();
    const auto code = child->wait_for(rig::PATIENCE);
    // A child that is still running has to end before its output is read: ReadFile waits while a
    // pipe is empty and something can still write to it.
    if (!code) child->kill();
    std::string said(64 * 1024, '\0');
    DWORD got = 0;
    ReadFile(child->output.get(), said.data(), static_cast<DWORD>(said.size()), &got, nullptr);
    // Cut to what was read, 0 bytes if the read failed, so that the message below does not carry
    // the buffer's zeros.
    said.resize(got);
    // A child that did not end in time leaves `code` empty, which does not equal 0 and so fails
    // here too. The output is read before this so that the message can show what went wrong in the
    // child.
    EXPECT_EQ(code, 0U) << said;
}

// Wine gives every file and folder the permissions of its mode, which grant or deny these rights
// together: the descriptors are given.
TEST(ProgramFolder, AnyOneRightThatAddsToTheFolderOrWritesAProgramMakesItChangeable) {
    const Operator operator_;
    // No entry is inherited by what lies inside, which does not matter here: each descriptor is
    // judged directly, as that of the folder.
    const std::wstring own = L"O:BAG:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1200a9;;;BU)";
    struct Case {
        const char* name;
        std::wstring descriptor;
        bool changeable;
    };
    // Bits to read the cases by: 0x2 adds a file, 0x4 adds a folder, 0x40 deletes what the folder
    // holds, 0x40000 changes permissions and 0x80000 takes ownership. 0xc0046 is their sum;
    // 0x80046 leaves 0x40000 granted, and so the folder changeable. Denials come before the
    // grants, since entries are taken in order. An owner may change the permissions even when
    // granted only reading.
    const Case cases[] = {
        {"only administrators", own, false},
        {"adding a file, or writing a program's data", own + L"(A;;0x2;;;BU)", true},
        {"adding a folder, or adding to a program's end", own + L"(A;;0x4;;;BU)", true},
        {"both", own + L"(A;;0x6;;;BU)", true},
        {"everyone, all", own + L"(A;;FA;;;WD)", true},
        {"reading its attributes and permissions", own + L"(A;;0x20080;;;BU)", false},
        {"deleting what it holds", own + L"(A;;0x40;;;BU)", true},
        {"changing its permissions", own + L"(A;;0x40000;;;BU)", true},
        {"taking it over", own + L"(A;;0x80000;;;WD)", true},
        {"owned by the operator, who is granted only to read",
         L"O:" + user_sid() + L"G:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1200a9;;;BU)", true},
        {"granted all, but every change denied",
         L"O:BAG:BAD:P(D;;0xc0046;;;BU)(A;;FA;;;BA)(A;;FA;;;BU)", false},
        {"granted all, but one denied", L"O:BAG:BAD:P(D;;0x2;;;BU)(A;;FA;;;BA)(A;;FA;;;BU)", true},
        {"granted all, but all but the permissions denied",
         L"O:BAG:BAD:P(D;;0x80046;;;BU)(A;;FA;;;BA)(A;;FA;;;BU)", true},
    };
    for (const auto& [name, descriptor, changeable] : cases) {
        const auto parsed = parsed_security(descriptor);
        ASSERT_TRUE(parsed) << name;
        // may_change asks for rights through this function, and token_may grants a mask only
        // whole. With 0x2 alone granted a request for 0x6 would be refused, so the single rights
        // have to be asked for separately to give the expected answers.
        EXPECT_EQ(may_change([&](ACCESS_MASK rights) {
                      return may(operator_.declined, parsed.get(), rights);
                  }),
                  changeable)
            << name;
    }
}

// What os::program_file refuses elevated, judged on the descriptors of the held file and of its
// folder, which Wine cannot give: one right that changes either is enough.
TEST(ProgramFile, ARightThatChangesTheFileOrItsFolderAloneMakesItChangeable) {
    const Operator operator_;
    const std::wstring own = L"O:BAG:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1200a9;;;BU)";
    struct Case {
        const char* name;
        std::wstring file;
        std::wstring folder;
        bool changeable;
    };
    // The cases vary one descriptor and mostly leave the other at `own`, so a true answer can come
    // only from the one that was changed. Denying 0x6 on the file still leaves 0x40000 from FA,
    // with which the operator could grant the rest. Deleting the file needs no right on the file
    // itself when its folder grants 0x40.
    const Case cases[] = {
        {"only administrators", own, own, false},
        {"writing the file", own + L"(A;;0x2;;;BU)", own, true},
        {"adding to its end", own + L"(A;;0x4;;;WD)", own, true},
        {"adding a file beside it", own, own + L"(A;;0x2;;;BU)", true},
        {"adding a folder beside it", own, own + L"(A;;0x4;;;BU)", true},
        {"reading and running both", own + L"(A;;0x1200a9;;;WD)", own + L"(A;;0x1200a9;;;WD)",
         false},
        {"the file granted all, but every change denied",
         L"O:BAG:BAD:P(D;;0xc0046;;;BU)(A;;FA;;;BU)", own, false},
        {"the file granted all, but writing denied", L"O:BAG:BAD:P(D;;0x6;;;BU)(A;;FA;;;BU)", own,
         true},
        {"changing the file's permissions", own + L"(A;;0x40000;;;BU)", own, true},
        {"the file owned by the operator", L"O:" + user_sid() + L"G:BAD:P(A;;0x1200a9;;;BU)", own,
         true},
        {"deleting the file from its folder", own, own + L"(A;;0x40;;;BU)", true},
        {"the folder owned by the operator", own,
         L"O:" + user_sid() + L"G:BAD:P(A;;FA;;;BA)(A;;0x1200a9;;;BU)", true},
    };
    for (const auto& [name, file, folder, changeable] : cases) {
        const auto file_security = parsed_security(file);
        const auto folder_security = parsed_security(folder);
        ASSERT_TRUE(file_security && folder_security) << name;
        // The flag tells which of the two descriptors a question is about. Mixing them up would
        // show in the cases where just one of them grants a change.
        EXPECT_EQ(program_changeable([&](bool in_folder, ACCESS_MASK rights) {
                      return may(operator_.declined,
                                 in_folder ? folder_security.get() : file_security.get(), rights);
                  }),
                  changeable)
            << name;
    }
}

// A folder that another program could empty by path: what it holds is named as in the folder
// that is removed.
void fill(const fs::path& folder, std::string_view text) {
    ASSERT_TRUE(create_folders(folder / to_path("柜体")));
    // The text marks the tree: as both trees use the same names, it is the content that shows
    // which one a file belongs to.
    ASSERT_TRUE(write_file(folder / "a.dxf", text));
    ASSERT_TRUE(write_file(folder / to_path("柜体") / "b.dxf", text));
}

TEST(FolderRemoval, ALinkSwappedInBetweenTheListingAndTheDeletesRemovesNothingBehindIt) {
    const TestFolder root;
    const auto removed = root / "_中间DXF";
    const auto victim = root / "别处";
    fill(removed, "removed");
    fill(victim, "victim");

    const auto removal = FolderRemoval::open(removed).value();
    // Listed before the swap, so the names stand for what was in the held folder, although the
    // same names also exist in the victim.
    const auto names = removal.entries().value();
    EXPECT_THAT(names, testing::UnorderedElementsAre(L"a.dxf", to_wide("柜体")));
    // The folder moves away while `removal` holds it, and the link then takes its old name.
    // Deleting by path would from here on reach the victim.
    ASSERT_TRUE(MoveFileW(removed.c_str(), (root / "换走").c_str()));
    const TestLink link(removed, victim);
    ASSERT_TRUE(link.made());
    // Results are ignored because the test is about the victim, whichever of the deletions
    // succeed.
    for (const auto& name : names) std::ignore = removal.remove(name);

    EXPECT_EQ(read_file(victim / "a.dxf").value_or(""), "victim");
    EXPECT_EQ(read_file(victim / to_path("柜体") / "b.dxf").value_or(""), "victim");
    // A link in place of the folder before it is opened is refused, and so is emptying it.
    EXPECT_FALSE(FolderRemoval::open(removed));
    std::ignore = remove_tree(removed);
    EXPECT_EQ(read_file(victim / "a.dxf").value_or(""), "victim");
}

TEST(FolderRemoval, ATreeLosesAllItHoldsAndOfALinkInItOnlyTheLink) {
    const TestFolder root;
    const auto removed = root / "旧的";
    const auto kept = root / "别处";
    fill(removed, "removed");
    fill(kept, "kept");
    ASSERT_TRUE(create_folders(kept / to_path("空")));
    // The links lie at two depths and cover a folder with content, a file and an empty folder. The
    // empty one matters because removing a folder succeeds only when it is empty: followed by
    // mistake, that link would cost its target without any file being missed.
    const TestLink link(removed / to_path("柜体") / to_path("链接"), kept);
    const TestLink file_link(removed / to_path("柜体") / to_path("文件链接.dxf"), kept / "a.dxf");
    const TestLink empty_link(removed / to_path("空链接"), kept / to_path("空"));
    ASSERT_TRUE(link.made() && file_link.made() && empty_link.made());

    // Wine can remove no link, and so keeps that and the folders around it.
    std::ignore = remove_tree(removed);
    // The plain files have to go even where a link beside them stays, so one entry that cannot be
    // removed must not stop the others.
    EXPECT_FALSE(path_exists(removed / "a.dxf"));
    EXPECT_FALSE(path_exists(removed / to_path("柜体") / "b.dxf"));
    EXPECT_EQ(read_file(kept / "a.dxf").value_or(""), "kept");
    EXPECT_EQ(read_file(kept / to_path("柜体") / "b.dxf").value_or(""), "kept");
    EXPECT_TRUE(is_folder(kept / to_path("空")));
}

TEST(FolderRemoval, ATreeWithoutLinksGoesWhole) {
    const TestFolder root;
    fill(root / "旧的", "removed");
    // Without links nothing hinders the removal below Wine either, so here the result itself can
    // be checked.
    EXPECT_TRUE(remove_tree(root / "旧的"));
    EXPECT_FALSE(path_exists(root / "旧的"));
    EXPECT_TRUE(remove_tree(root / "旧的")) << "what is missing is no failure";
}

}  // namespace
}  // namespace velka::os
