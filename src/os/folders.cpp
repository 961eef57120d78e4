#include "os/folders.hpp"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sddl.h>

#include <cerrno>
#include <random>

#include "base/text.hpp"
#include "os/handle.hpp"

namespace velka::os {
namespace {

constexpr int PRIVATE_FOLDER_ATTEMPTS = 8;
constexpr std::size_t PRIVATE_FOLDER_DIGITS = 16;

// The string form of the SID of the user whom the process runs as.
Result<std::wstring> user_sid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return fail_last_error();
    const Handle owned_token(token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<char> user(size);
    if (!GetTokenInformation(token, TokenUser, user.data(), size, &size)) return fail_last_error();
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &text)) {
        return fail_last_error();
    }
    const Owned<wchar_t*, LocalFree> owned_text(text);
    return std::wstring(text);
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

}  // namespace

Result<> remove_tree(const fs::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
        return fail_last_error(error);
    }
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (folder && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        const auto entries = list_folder(path);
        if (!entries) return fail(entries.error());
        for (const auto& entry : *entries) {
            if (auto removed = remove_tree(entry); !removed) return removed;
        }
    }
    if (!(folder ? RemoveDirectoryW : DeleteFileW)(path.c_str())) return fail_last_error();
    return {};
}

bool is_link(const fs::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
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

std::vector<std::pair<fs::path, CommonError>> remove_private_folders(std::string_view prefix) {
    std::vector<std::pair<fs::path, CommonError>> staying;
    const auto temp = windows_temp_folder();
    if (!temp) return staying;
    for (const auto& entry : list_folder(*temp).value_or(std::vector<fs::path>())) {
        if (!is_private_folder_name(path_text(entry.filename()), prefix) || !is_folder(entry)) {
            continue;
        }
        if (auto removed = remove_tree(entry); !removed)
            staying.emplace_back(entry, removed.error());
    }
    return staying;
}

}  // namespace velka::os
