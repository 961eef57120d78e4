/*
 * Makes files and folders meant to stay closed to changes by other users, and judges what an
 * operator could change without elevation. create_private_folder hands Windows a protected
 * descriptor together with a random name below the Windows folder's Temp, and create_private_door
 * opens the result. remove_private_folders later picks such folders by name, then by owner and
 * permissions read from an open handle, and deletes through that same handle. The judgements check
 * a handle's descriptor against the unelevated token linked to the process's own, which is fetched
 * once and kept until the process ends.
 */
#include "os/folders.hpp"

#include <windows.h>

#include <aclapi.h>
#include <fcntl.h>
#include <io.h>
#include <sddl.h>
#include <winternl.h>

#include <cerrno>
#include <optional>
#include <random>

#include "base/log.hpp"
#include "base/text.hpp"
#include "os/door.hpp"
#include "os/handle.hpp"
#include "os/system.hpp"

namespace velka::os {
namespace {

constexpr int PRIVATE_FOLDER_ATTEMPTS = 8;
// Must match what create_private_folder prints: two 32-bit random values of eight hexadecimal
// digits each, so 16. If the two drift apart, remove_private_folders no longer recognises the
// folders.
constexpr std::size_t PRIVATE_FOLDER_DIGITS = 16;

// The SID of the user whom the process runs as, in a buffer of TOKEN_USER.
Result<std::vector<char>> token_user() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return fail_last_error();
    const Handle owned_token(token);
    DWORD size = 0;
    // This call is expected to fail for want of a buffer and only fills in the size. Should it
    // fail for another reason, size stays 0 and the second call reports the error.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<char> user(size);
    if (!GetTokenInformation(token, TokenUser, user.data(), size, &size)) return fail_last_error();
    return user;
}

// The SID lies inside the buffer, so the pointer is valid only while the vector lives and is not
// resized.
PSID sid_of(std::vector<char>& user) {
    return reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
}

// The string form of that SID.
Result<std::wstring> user_sid() {
    auto user = token_user();
    if (!user) return fail(user.error());
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(sid_of(*user), &text)) return fail_last_error();
    const Owned<wchar_t*, LocalFree> owned_text(text);
    return std::wstring(text);
}

bool is_system_or_administrators(PSID sid) {
    return IsWellKnownSid(sid, WinLocalSystemSid) ||
           IsWellKnownSid(sid, WinBuiltinAdministratorsSid);
}

// The rights with which one could change a folder, or what it holds, or who may.
constexpr ACCESS_MASK CHANGING_RIGHTS = GENERIC_ALL | GENERIC_WRITE | MAXIMUM_ALLOWED | DELETE |
                                        WRITE_DAC | WRITE_OWNER | FILE_ADD_FILE |
                                        FILE_ADD_SUBDIRECTORY | FILE_WRITE_EA | FILE_DELETE_CHILD |
                                        FILE_WRITE_ATTRIBUTES;

// Only the system and the administrators may change anything; an entry of a kind not known here
// might let somebody.
bool only_system_may_change(const ACL& permissions) {
    for (DWORD index = 0; index < permissions.AceCount; ++index) {
        void* entry = nullptr;
        if (!GetAce(const_cast<ACL*>(&permissions), index, &entry)) return false;
        const auto type = static_cast<const ACE_HEADER*>(entry)->AceType;
        // An entry that denies can only take rights away, so it never makes a folder changeable,
        // whomever it names.
        if (type == ACCESS_DENIED_ACE_TYPE) continue;
        if (type != ACCESS_ALLOWED_ACE_TYPE) return false;
        auto* const allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        // The SID is stored in place at the end of the entry, beginning at SidStart. The users'
        // 0x1200a9 shares no bit with CHANGING_RIGHTS and passes; 0x100116 holds 0x2, 0x4, 0x10
        // and 0x100 and does not.
        if (!is_system_or_administrators(&allowed->SidStart) &&
            (allowed->Mask & CHANGING_RIGHTS) != 0) {
            return false;
        }
    }
    return true;
}

Result<fs::path> windows_temp_folder() {
    std::wstring windows(MAX_PATH, L'\0');
    // The call returns the length without the terminator, 0 on failure, or the size it needs when
    // the buffer is too short. The next line therefore refuses both an empty text and one of
    // MAX_PATH or more.
    windows.resize(GetSystemWindowsDirectoryW(windows.data(), MAX_PATH));
    if (windows.empty() || windows.size() >= MAX_PATH) return fail_last_error();
    return fs::path(windows) / L"Temp";
}

// What create_private_folder names a folder: the prefix, a dash and the random digits.
bool is_private_folder_name(std::string_view name, std::string_view prefix) {
    // The prefix is tested first, as substr would throw for a name shorter than it. With the
    // prefix "a", "a-0123456789abcdef" passes this line and the digits below, while
    // "ax-0123456789abcdef" stops here because no dash follows the prefix.
    if (!name.starts_with(prefix) || !name.substr(prefix.size()).starts_with('-')) return false;
    const auto digits = name.substr(prefix.size() + 1);
    return digits.size() == PRIVATE_FOLDER_DIGITS &&
           digits.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace

std::wstring name_key(const fs::path& path) {
    auto text = path.wstring();
    // Only the end of the whole text is trimmed, so "Foo. ." becomes "Foo". Where there is nothing
    // but dots and blanks, npos + 1 wraps to 0 and the key becomes empty.
    text.erase(text.find_last_not_of(L". ") + 1);
    CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

Result<File> create_unshared_file(const fs::path& path) {
    // Deleting a link removes the link and leaves its target alone. A file that was not there is
    // no failure, but one that cannot be deleted ends the call here.
    if (!DeleteFileW(path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
        return fail_last_error();
    }
    // A new file: nothing planted in its place beforehand can be followed or written through.
    auto handle =
        own_handle(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) return fail_last_error();
    // On success the descriptor takes over the handle, and closing the descriptor closes it. This
    // and _wfdopen report through errno, not through GetLastError.
    const int descriptor =
        _open_osfhandle(reinterpret_cast<std::intptr_t>(handle.get()), _O_RDWR | _O_BINARY);
    if (descriptor < 0) return fail(std::error_code(errno, std::generic_category()));
    // Given up only now that the descriptor owns it: earlier, a failure above would leak the
    // handle, and without this it would be closed twice.
    std::ignore = handle.release();
    // The mode "r+b" opens for reading and writing without truncating. On success the stream owns
    // the descriptor, and with it the handle.
    File file(_wfdopen(descriptor, L"r+b"));
    if (!file) {
        // Kept before _close, which may set errno itself. The descriptor is still ours when no
        // stream was made.
        const std::error_code error(errno, std::generic_category());
        _close(descriptor);
        return fail(error);
    }
    return file;
}

Result<SecurityDescriptor> private_folder_security(bool elevated) {
    // P keeps out the entries of the folder above, and OICI passes each entry on to files and
    // folders made inside. The system (SY) and administrators (BA) get full access, the users (BU)
    // 0x1200a9, which is reading and running. No owner is given, so Windows sets it from the
    // creating token.
    std::wstring sddl = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
    if (!elevated) {
        const auto user = user_sid();
        if (!user) return fail(user.error());
        sddl += L"(A;OICI;FA;;;" + *user + L")";
    }
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
        return fail_last_error();
    }
    return SecurityDescriptor(descriptor);
}

bool token_may(HANDLE token, PSECURITY_DESCRIPTOR descriptor, ACCESS_MASK access) {
    HANDLE client = nullptr;
    // AccessCheck takes only an impersonation token, so a primary one has to be duplicated first;
    // the level of identification is enough for it. A token that cannot be duplicated counts as
    // one without the rights.
    if (!DuplicateTokenEx(token, TOKEN_QUERY, nullptr, SecurityIdentification, TokenImpersonation,
                          &client)) {
        return false;
    }
    const Handle owned(client);
    // Translates generic rights found in the descriptor's entries. The requested access is not
    // translated, and AccessCheck fails on generic bits there, so callers must pass specific
    // rights such as FILE_ADD_FILE.
    GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                            FILE_ALL_ACCESS};
    PRIVILEGE_SET privileges{};
    DWORD privileges_size = sizeof(privileges);
    DWORD granted = 0;
    BOOL allowed = FALSE;
    // The return value tells whether the check could be made, `allowed` how it came out. All
    // requested bits must be granted together: asking for 0x6 where only 0x2 is granted gives
    // false.
    return AccessCheck(descriptor, client, access, &mapping, &privileges, &privileges_size,
                       &granted, &allowed) &&
           allowed != FALSE;
}

namespace {

// The operator's own token, which Windows links to an elevated one.
struct OperatorToken {
    bool known = false;  // whether the process's token could be read
    bool elevated = false;
    // Set when both flags above are true; empty for a process that is not elevated.
    Handle linked;
};

OperatorToken* take_operator_token() {
    auto* found = new OperatorToken;
    HANDLE own = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &own)) return found;
    const Handle owned(own);
    TOKEN_ELEVATION_TYPE type{};
    DWORD size = 0;
    if (!GetTokenInformation(own, TokenElevationType, &type, sizeof(type), &size)) {
        return found;
    }
    // Full means that Windows split the operator's rights into two tokens. A process whose token
    // has no such twin counts as not elevated here, even when it runs as an administrator.
    found->elevated = type == TokenElevationTypeFull;
    TOKEN_LINKED_TOKEN linked{};
    if (found->elevated &&
        !GetTokenInformation(own, TokenLinkedToken, &linked, sizeof(linked), &size)) {
        return found;
    }
    found->linked.reset(linked.LinkedToken);
    found->known = true;
    return found;
}

// Taken once, at the first judgement, as the process itself whichever thread asks: acting as the
// operator, a thread may not open the process's token, and every judgement would then fail.
const OperatorToken& operator_token() {
    // A static initialiser runs once even if several threads arrive together. A failed reading is
    // kept as well, so `known` then stays false for the rest of the process. The object is never
    // freed, which keeps the returned reference valid during exit.
    static const auto* const token = [] {
        HANDLE acting = nullptr;
        // TRUE has the access to the thread's token checked against the process and not against
        // the operator as whom the thread acts. Without a token on the thread the call fails, and
        // there is nothing to put aside or restore.
        const bool impersonating =
            OpenThreadToken(GetCurrentThread(), TOKEN_IMPERSONATE, TRUE, &acting) != FALSE;
        const Handle acting_token(acting);
        if (impersonating && !RevertToSelf()) return new OperatorToken;
        auto* const found = take_operator_token();
        // Should the thread not act as the operator again, what it does next below an operator's
        // top would be done with every right.
        if (impersonating && !SetThreadToken(nullptr, acting)) {
            log_line("[权限] ❌ 无法恢复以操作员身份工作: {}", error_text());
            exit_process(1);
        }
        return found;
    }();
    return *token;
}

// Whether the operator could, where that can be told.
std::optional<bool> judge_unelevated(HANDLE held, ACCESS_MASK rights) {
    const auto& token = operator_token();
    if (!token.known) return std::nullopt;
    // The process has no more rights than the operator, so the answer is yes for any rights,
    // without reading the descriptor.
    if (!token.elevated) return true;
    const auto descriptor = security_of(held);
    if (!descriptor) return std::nullopt;
    return token_may(token.linked.get(), descriptor->get(), rights);
}

}  // namespace

// Both callers share one judgement and differ only in how they take an unknown answer, which also
// arises when the process's own token could not be read.
bool unelevated_may(HANDLE held, ACCESS_MASK rights) {
    return judge_unelevated(held, rights).value_or(false);
}

bool unelevated_might(HANDLE held, ACCESS_MASK rights) {
    return judge_unelevated(held, rights).value_or(true);
}

Result<SecurityDescriptor> security_of(HANDLE held) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // The error is the return value here, not GetLastError. Owner and group are asked for besides
    // the permissions because AccessCheck refuses a descriptor that lacks them.
    if (const DWORD error = GetSecurityInfo(
            held, SE_FILE_OBJECT,
            OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
            nullptr, nullptr, nullptr, nullptr, &descriptor)) {
        return fail_last_error(error);
    }
    return SecurityDescriptor(descriptor);
}

bool operator_may_write(const fs::path& folder) {
    std::error_code error;
    // An empty path leaves every name to the working folder.
    auto existing = fs::absolute(folder.empty() ? fs::path(L".") : folder, error);
    if (error) return false;
    // Climbs to the nearest name that exists: for C:\a\b\c with only C:\a present it stops at
    // C:\a. A root has no relative path, which ends the loop even when the drive is missing.
    while (!path_exists(existing) && existing.has_relative_path())
        existing = existing.parent_path();
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder, and READ_CONTROL lets the
    // judgement read its descriptor.
    const auto held = own_handle(CreateFileW(
        existing.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return held && unelevated_may(held.get(), FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY);
}

Result<fs::path> create_private_folder(std::string_view prefix, bool elevated) {
    const auto security = private_folder_security(elevated);
    if (!security) return fail(security.error());
    // Holds a bare pointer into `security`, which must outlive the calls below. Given at creation,
    // the permissions apply from the first moment, with no interval under inherited ones.
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), security->get(), FALSE};
    const auto temp = windows_temp_folder();
    if (!temp) return fail(temp.error());
    std::random_device random;
    for (int attempt = 0; attempt < PRIVATE_FOLDER_ATTEMPTS; ++attempt) {
        auto folder = *temp / to_path(fmt::format("{}-{:08x}{:08x}", prefix, random(), random()));
        if (CreateDirectoryW(folder.c_str(), &attributes)) return folder;
        // Only a name already taken is worth another draw; any other error would come back with
        // the next name too.
        if (GetLastError() != ERROR_ALREADY_EXISTS) return fail_last_error();
    }
    return fail_last_error(ERROR_ALREADY_EXISTS);
}

Result<Door> create_private_door(std::string_view prefix, bool elevated) {
    auto folder = create_private_folder(prefix, elevated);
    if (!folder) return fail(folder.error());
    // Nobody else can change it, nor move it away: what this holds is the folder just made.
    auto handle = own_handle(
        CreateFileW(folder->c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle) return fail_last_error();
    return Door(std::move(*folder), std::move(handle), true);
}

bool is_unchanged_private_folder(PSECURITY_DESCRIPTOR descriptor, bool elevated, PSID user) {
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (!GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) || owner == nullptr) {
        return false;
    }
    // Without elevation ownership alone decides, and the permissions are not looked at.
    if (!elevated) return EqualSid(owner, user) != FALSE;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    BOOL present = FALSE;
    PACL permissions = nullptr;
    // The order matters: control and permissions are filled by the calls before they are read. The
    // owner counts because an owner may rewrite the permissions whatever they say. An absent or
    // null list grants everybody everything, and so is refused before only_system_may_change could
    // be given it.
    return is_system_or_administrators(owner) &&
           GetSecurityDescriptorControl(descriptor, &control, &revision) &&
           (control & SE_DACL_PROTECTED) != 0 &&
           GetSecurityDescriptorDacl(descriptor, &present, &permissions, &defaulted) && present &&
           permissions != nullptr && only_system_may_change(*permissions);
}

std::vector<std::pair<fs::path, CommonError>> remove_private_folders(std::string_view prefix,
                                                                     bool elevated) {
    std::vector<std::pair<fs::path, CommonError>> staying;
    const auto temp = windows_temp_folder();
    auto user = token_user();
    // An empty result therefore also comes back when the temporary folder or the user cannot be
    // determined, as it does when the folder cannot be listed.
    if (!temp || !user) return staying;
    for (const auto& entry : list_folder(*temp).value_or(std::vector<fs::path>())) {
        if (!is_private_folder_name(path_text(entry.filename()), prefix) || !is_folder(entry)) {
            continue;
        }
        // Opened before it is judged: owner, permissions and deletion all go through this one
        // handle, so renaming the folder in between cannot turn the deletion towards another.
        const auto removal = FolderRemoval::open(entry);
        if (!removal) {
            staying.emplace_back(entry, removal.error());
            continue;
        }
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (const DWORD error =
                GetSecurityInfo(removal->handle(), SE_FILE_OBJECT,
                                OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                                nullptr, nullptr, nullptr, &descriptor)) {
            staying.emplace_back(entry, fail_last_error(error).value());
            continue;
        }
        const SecurityDescriptor owned(descriptor);
        if (!is_unchanged_private_folder(descriptor, elevated, sid_of(*user))) {
            staying.emplace_back(
                entry,
                CommonError{
                    ErrorKind::Other, "不能确认是本程序此前所建（所有者或权限不符），未删除", {}});
        } else if (auto removed = removal->remove_all(); !removed) {
            staying.emplace_back(entry, removed.error());
        }
    }
    return staying;
}

}  // namespace velka::os
