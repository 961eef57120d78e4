#include "os/folders.hpp"

#include <windows.h>

#include <aclapi.h>
#include <fcntl.h>
#include <io.h>
#include <sddl.h>
#include <winternl.h>

#include <cerrno>
#include <random>

#include "base/text.hpp"
#include "os/handle.hpp"

namespace velka::os {
namespace {

constexpr int PRIVATE_FOLDER_ATTEMPTS = 8;
constexpr std::size_t PRIVATE_FOLDER_DIGITS = 16;

// The SID of the user whom the process runs as, in a buffer of TOKEN_USER.
Result<std::vector<char>> token_user() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return fail_last_error();
    const Handle owned_token(token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<char> user(size);
    if (!GetTokenInformation(token, TokenUser, user.data(), size, &size)) return fail_last_error();
    return user;
}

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
        if (type == ACCESS_DENIED_ACE_TYPE) continue;
        if (type != ACCESS_ALLOWED_ACE_TYPE) return false;
        auto* const allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        if (!is_system_or_administrators(&allowed->SidStart) &&
            (allowed->Mask & CHANGING_RIGHTS) != 0) {
            return false;
        }
    }
    return true;
}

Result<fs::path> windows_temp_folder() {
    std::wstring windows(MAX_PATH, L'\0');
    windows.resize(GetSystemWindowsDirectoryW(windows.data(), MAX_PATH));
    if (windows.empty() || windows.size() >= MAX_PATH) return fail_last_error();
    return fs::path(windows) / L"Temp";
}

// What create_private_folder names a folder: the prefix, a dash and the random digits.
bool is_private_folder_name(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix) || !name.substr(prefix.size()).starts_with('-')) return false;
    const auto digits = name.substr(prefix.size() + 1);
    return digits.size() == PRIVATE_FOLDER_DIGITS &&
           digits.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

constexpr std::size_t LISTING_BUFFER = 64 * 1024;

// The attributes of what the handle holds, and the tag of its reparse point if it is one.
std::optional<FILE_ATTRIBUTE_TAG_INFO> attribute_tag(HANDLE handle) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof(tag))) {
        return std::nullopt;
    }
    return tag;
}

// Whether what the handle holds is a link or junction itself, as Windows opens one that it is
// told not to follow. The placeholders of cloud storage are reparse points too, and no links.
bool is_open_link(HANDLE handle) {
    const auto tag = attribute_tag(handle);
    return tag && (tag->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           IsReparseTagNameSurrogate(tag->ReparseTag);
}

bool is_open_folder(HANDLE handle) {
    const auto tag = attribute_tag(handle);
    return tag && (tag->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool is_same_file(HANDLE first, HANDLE second) {
    BY_HANDLE_FILE_INFORMATION one{};
    BY_HANDLE_FILE_INFORMATION other{};
    return GetFileInformationByHandle(first, &one) && GetFileInformationByHandle(second, &other) &&
           one.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
           one.nFileIndexHigh == other.nFileIndexHigh && one.nFileIndexLow == other.nFileIndexLow;
}

Failure fail_link(const fs::path& path) {
    return fail(ErrorKind::Io, "{} 是链接，不经它删除", path_text(path));
}

// `name` in the open folder, itself and not what a link there leads to.
Result<Handle> open_below(HANDLE folder, const std::wstring& name, ACCESS_MASK access,
                          ULONG options) {
    auto length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    UNICODE_STRING text{length, length, const_cast<wchar_t*>(name.c_str())};
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK status{};
    HANDLE opened = nullptr;
    const NTSTATUS result =
        NtCreateFile(&opened, access | FILE_READ_ATTRIBUTES | SYNCHRONIZE, &attributes, &status,
                     nullptr, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
                     options | FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT |
                         FILE_SYNCHRONOUS_IO_NONALERT,
                     nullptr, 0);
    if (!NT_SUCCESS(result)) return fail_last_error(RtlNtStatusToDosError(result));
    return Handle(opened);
}

// Goes when the last handle to it closes.
Result<> mark_for_deletion(HANDLE handle) {
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (!SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                    sizeof(disposition))) {
        return fail_last_error();
    }
    return {};
}

}  // namespace

Result<> remove_tree(const fs::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
        return fail_last_error(error);
    }
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (folder && !is_link(path)) {
        const auto opened = FolderRemoval::open(path);
        if (!opened) return fail(opened.error());
        return opened->remove_all();
    }
    if (!(folder ? RemoveDirectoryW : DeleteFileW)(path.c_str())) return fail_last_error();
    return {};
}

Result<FolderRemoval> FolderRemoval::open(const fs::path& folder) {
    auto handle = own_handle(CreateFileW(
        folder.c_str(), DELETE | READ_CONTROL | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle) return fail_last_error();
    // Wine follows a link even when asked not to; only the path tells it there.
    if (is_open_link(handle.get()) || is_link(folder)) return fail_link(folder);
    return FolderRemoval(folder, std::move(handle));
}

Result<std::vector<std::wstring>> FolderRemoval::entries() const {
    std::vector<std::wstring> names;
    std::vector<std::byte> buffer(LISTING_BUFFER);
    for (auto kind = FileIdBothDirectoryRestartInfo;; kind = FileIdBothDirectoryInfo) {
        if (!GetFileInformationByHandleEx(folder_.get(), kind, buffer.data(),
                                          static_cast<DWORD>(buffer.size()))) {
            if (GetLastError() == ERROR_NO_MORE_FILES) return names;
            return fail_last_error();
        }
        for (std::size_t offset = 0;;) {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(&buffer[offset]);
            std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..") names.push_back(std::move(name));
            if (entry->NextEntryOffset == 0) break;
            offset += entry->NextEntryOffset;
        }
    }
}

Result<> FolderRemoval::remove(const std::wstring& name) const {
    auto opened =
        open_below(folder_.get(), name, DELETE | FILE_LIST_DIRECTORY, FILE_DIRECTORY_FILE);
    if (!opened && opened.error().code.value() == ERROR_DIRECTORY)
        opened = open_below(folder_.get(), name, DELETE, FILE_NON_DIRECTORY_FILE);
    if (!opened) return fail(opened.error());
    const auto path = path_ / name;
    if (!is_open_link(opened->get())) {
        if (is_link(path)) return remove_followed_link(path, opened->get());
        if (is_open_folder(opened->get())) {
            const FolderRemoval inner(path, std::move(*opened));
            return inner.remove_all();
        }
    }
    return mark_for_deletion(opened->get());
}

Result<> FolderRemoval::remove_all() const {
    const auto names = entries();
    if (!names) return fail(names.error());
    for (const auto& name : *names) {
        if (auto removed = remove(name); !removed) return removed;
    }
    return mark_for_deletion(folder_.get());
}

// Where the system followed a link that it was asked to open as it is, the link can only go by its
// path, and only while that path still leads to what was opened.
Result<> FolderRemoval::remove_followed_link(const fs::path& path, HANDLE opened) const {
    const auto followed = own_handle(CreateFileW(
        path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    const auto here = own_handle(CreateFileW(
        path_.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!followed || !here || !is_same_file(followed.get(), opened) ||
        !is_same_file(here.get(), folder_.get())) {
        return fail(ErrorKind::Io, "{} 在删除时被换成了别处，未删除", path_text(path_));
    }
    const bool folder = is_open_folder(opened);
    if (!(folder ? RemoveDirectoryW : DeleteFileW)(path.c_str())) return fail_last_error();
    return {};
}

Result<> remove_file_below(const fs::path& folder, const fs::path& relative) {
    auto current =
        own_handle(CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!current) return fail_last_error();
    auto path = folder;
    for (auto part = relative.begin(); part != relative.end(); ++part) {
        const bool last = std::next(part) == relative.end();
        auto opened =
            open_below(current.get(), part->wstring(), last ? DELETE : FILE_LIST_DIRECTORY,
                       last ? FILE_NON_DIRECTORY_FILE : FILE_DIRECTORY_FILE);
        if (!opened) return fail(opened.error());
        path /= *part;
        if (is_open_link(opened->get()) || is_link(path)) return fail_link(path);
        if (last) return mark_for_deletion(opened->get());
        current = std::move(*opened);
    }
    return fail(ErrorKind::Io, "{} 不是文件", path_text(path));
}

bool is_link(const fs::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return false;
    }
    // Wine opens what its links lead to even when told not to, and then shows no reparse point:
    // only a tag that Windows read from the reparse point itself tells a placeholder.
    const auto opened = own_handle(
        CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    const auto tag = opened ? attribute_tag(opened.get()) : std::nullopt;
    if (!tag || (tag->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return true;
    return IsReparseTagNameSurrogate(tag->ReparseTag);
}

std::optional<fs::path> link_below(const fs::path& folder, const fs::path& path) {
    auto current = folder;
    for (const auto& part : path.lexically_relative(folder)) {
        if (part == "." || part == "..") return std::nullopt;
        current /= part;
        if (is_link(current)) return current;
    }
    return std::nullopt;
}

std::wstring name_key(const fs::path& path) {
    auto text = path.wstring();
    text.erase(text.find_last_not_of(L". ") + 1);
    CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

Result<File> create_unshared_file(const fs::path& path) {
    if (!DeleteFileW(path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
        return fail_last_error();
    }
    // A new file: nothing planted in its place beforehand can be followed or written through.
    auto handle =
        own_handle(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) return fail_last_error();
    const int descriptor =
        _open_osfhandle(reinterpret_cast<std::intptr_t>(handle.get()), _O_RDWR | _O_BINARY);
    if (descriptor < 0) return fail(std::error_code(errno, std::generic_category()));
    std::ignore = handle.release();
    File file(_wfdopen(descriptor, L"r+b"));
    if (!file) {
        const std::error_code error(errno, std::generic_category());
        _close(descriptor);
        return fail(error);
    }
    return file;
}

Result<SecurityDescriptor> private_folder_security(bool elevated) {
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
    if (!DuplicateTokenEx(token, TOKEN_QUERY, nullptr, SecurityIdentification, TokenImpersonation,
                          &client)) {
        return false;
    }
    const Handle owned(client);
    GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                            FILE_ALL_ACCESS};
    PRIVILEGE_SET privileges{};
    DWORD privileges_size = sizeof(privileges);
    DWORD granted = 0;
    BOOL allowed = FALSE;
    return AccessCheck(descriptor, client, access, &mapping, &privileges, &privileges_size,
                       &granted, &allowed) &&
           allowed != FALSE;
}

bool operator_may_write(const fs::path& folder) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    const Handle own(token);
    TOKEN_ELEVATION_TYPE type{};
    DWORD size = 0;
    if (!GetTokenInformation(token, TokenElevationType, &type, sizeof(type), &size)) return false;
    if (type != TokenElevationTypeFull) return true;
    TOKEN_LINKED_TOKEN linked{};
    if (!GetTokenInformation(token, TokenLinkedToken, &linked, sizeof(linked), &size)) {
        return false;
    }
    const Handle unelevated(linked.LinkedToken);

    std::error_code error;
    // An empty path leaves every name to the working folder.
    auto existing = fs::absolute(folder.empty() ? fs::path(L".") : folder, error);
    if (error) return false;
    while (!path_exists(existing) && existing.has_relative_path())
        existing = existing.parent_path();
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(
            existing.c_str(), SE_FILE_OBJECT,
            OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
            nullptr, nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    const SecurityDescriptor owned(descriptor);
    return token_may(unelevated.get(), descriptor, FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY);
}

Result<fs::path> create_private_folder(std::string_view prefix, bool elevated) {
    const auto security = private_folder_security(elevated);
    if (!security) return fail(security.error());
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), security->get(), FALSE};
    const auto temp = windows_temp_folder();
    if (!temp) return fail(temp.error());
    std::random_device random;
    for (int attempt = 0; attempt < PRIVATE_FOLDER_ATTEMPTS; ++attempt) {
        auto folder = *temp / to_path(fmt::format("{}-{:08x}{:08x}", prefix, random(), random()));
        if (CreateDirectoryW(folder.c_str(), &attributes)) return folder;
        if (GetLastError() != ERROR_ALREADY_EXISTS) return fail_last_error();
    }
    return fail_last_error(ERROR_ALREADY_EXISTS);
}

bool is_unchanged_private_folder(PSECURITY_DESCRIPTOR descriptor, bool elevated, PSID user) {
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (!GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) || owner == nullptr) {
        return false;
    }
    if (!elevated) return EqualSid(owner, user) != FALSE;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    BOOL present = FALSE;
    PACL permissions = nullptr;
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
    if (!temp || !user) return staying;
    for (const auto& entry : list_folder(*temp).value_or(std::vector<fs::path>())) {
        if (!is_private_folder_name(path_text(entry.filename()), prefix) || !is_folder(entry)) {
            continue;
        }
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
