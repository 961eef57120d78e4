#include "os/held_file.hpp"

#include <windows.h>

#include "base/text.hpp"
#include "os/folders.hpp"

namespace velka::os {
namespace {

constexpr std::wstring_view LONG_PREFIX = L"\\\\?\\";
constexpr std::wstring_view LONG_UNC_PREFIX = L"\\\\?\\UNC\\";
constexpr DWORD LONGEST_PATH = 32768;

// "\\?\C:\a" as "C:\a", "\\?\UNC\host\share" as "\\host\share", while they stay short enough.
std::filesystem::path without_long_prefix(std::wstring path) {
    std::wstring shorter;
    if (path.starts_with(LONG_UNC_PREFIX)) {
        shorter = L"\\\\" + path.substr(LONG_UNC_PREFIX.size());
    } else if (path.starts_with(LONG_PREFIX) && path.size() > LONG_PREFIX.size() + 1 &&
               path[LONG_PREFIX.size() + 1] == L':') {
        shorter = path.substr(LONG_PREFIX.size());
    }
    return shorter.empty() || shorter.size() >= MAX_PATH ? path : shorter;
}

}  // namespace

Result<std::filesystem::path> final_path(HANDLE opened) {
    std::wstring path(LONGEST_PATH, L'\0');
    const DWORD length =
        GetFinalPathNameByHandleW(opened, path.data(), LONGEST_PATH, FILE_NAME_NORMALIZED);
    if (length == 0 || length >= LONGEST_PATH) return fail_last_error();
    path.resize(length);
    return without_long_prefix(std::move(path));
}

Result<std::filesystem::path> final_path(const std::filesystem::path& path) {
    const auto opened = own_handle(CreateFileW(
        path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!opened) return fail_last_error();
    return final_path(opened.get());
}

bool lies_below(const std::filesystem::path& path, const std::filesystem::path& folder) {
    auto part = path.begin();
    for (const auto& name : folder) {
        if (name.empty()) continue;
        if (part == path.end() || name_key(*part) != name_key(name)) return false;
        ++part;
    }
    return part != path.end() && !part->empty();
}

Result<HeldFile> HeldFile::open(const std::filesystem::path& path) {
    auto opened = own_handle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!opened) return fail_last_error();
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(opened.get(), &information)) return fail_last_error();
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return fail(ErrorKind::Io, "{} 是文件夹", path_text(path));
    }
    auto final = final_path(opened.get());
    if (!final) return fail(final.error());
    return HeldFile(std::move(opened), std::move(*final));
}

}  // namespace velka::os
