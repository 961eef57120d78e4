#include "os/held_file.hpp"

#include <windows.h>

#include "base/text.hpp"
#include "os/folders.hpp"
#include "os/protection.hpp"
#include "os/system.hpp"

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

// Whether the operator could change the running program without elevation: then it could have
// changed anything that program would load, and its start says so. Judged on the image that runs,
// as held, and on the folder that it lies in by its final path, not on where the names that it was
// started by lead now. A program or folder that cannot be opened counts as not changeable: the
// answer only ever relaxes the judgement of each file, which is then made on its own.
bool running_program_is_changeable() {
    static const bool changeable = [] {
        const HANDLE file = program_handle();
        const auto folder = open_for_security(program_folder());
        if (file == nullptr || !folder) return false;
        const auto opened = final_path(folder.get());
        return opened && name_key(*opened) == name_key(program_folder()) &&
               program_changeable([&](bool in_folder, ACCESS_MASK rights) {
                   return unelevated_may(in_folder ? folder.get() : file, rights);
               });
    }();
    return changeable;
}

}  // namespace

Handle open_for_security(const std::filesystem::path& path) {
    constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    return own_handle(CreateFileW(path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES, SHARE_ALL,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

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

bool program_changeable(const std::function<bool(bool folder, ACCESS_MASK rights)>& may) {
    return may_change([&](ACCESS_MASK rights) { return may(false, rights); }) ||
           may_change([&](ACCESS_MASK rights) { return may(true, rights); });
}

Result<HeldFile> program_file(const std::filesystem::path& path, ProgramKind kind,
                              const std::filesystem::path& own_folder) {
    const auto* const ending = kind == ProgramKind::Library ? L".dll" : L".exe";
    auto file = HeldFile::open(path);
    if (!file) return file;
    const auto& final = file->path();
    if (name_key(final.extension()) != name_key(ending)) {
        return fail(ErrorKind::Io, "不是 {} 文件", path_text(ending));
    }
    const auto folder = final_path(own_folder);
    if (!folder || !lies_below(final, *folder)) return fail(ErrorKind::Io, "不在程序目录内");
    if (!is_elevated() || running_program_is_changeable()) return file;
    const auto holder = open_for_security(final.parent_path());
    if (!holder) return fail(ErrorKind::Io, "不提权也可改写");
    const auto holder_path = final_path(holder.get());
    if (!holder_path || name_key(*holder_path) != name_key(final.parent_path()) ||
        program_changeable([&](bool folder, ACCESS_MASK rights) {
            return unelevated_might(folder ? holder.get() : file->handle(), rights);
        })) {
        return fail(ErrorKind::Io, "不提权也可改写");
    }
    return file;
}

Result<HeldFile> program_file(const std::filesystem::path& path, ProgramKind kind) {
    return program_file(path, kind, program_folder());
}

}  // namespace velka::os
