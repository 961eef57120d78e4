/*
 * Answers questions about the file system for the watcher and the output records: which containers
 * and drawings exist, in which version, whether one is still being written, and where an order and
 * its output lie. Versions carry the time as Windows stamps it, so they can be compared exactly
 * with each other and with file_time_now. Folders that cannot be listed count as empty.
 */
#include "dxf_watcher/exports.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "os/folders.hpp"
#include "os/handle.hpp"

namespace velka::dxf_watcher {
namespace {

std::uint64_t join_halves(DWORD high, DWORD low) {
    // Widened before the shift, as shifting 32 bits by 32 is undefined. High 1 and low 5 give
    // 4294967301.
    return std::uint64_t{high} << 32 | low;
}

// Windows counts in steps of 100 ns, as FileTime does, so the number is taken over without
// scaling.
FileTime to_file_time(FILETIME time) {
    return FileTime(join_halves(time.dwHighDateTime, time.dwLowDateTime));
}

std::vector<fs::path> entries(const fs::path& folder) {
    return list_folder(folder).value_or(std::vector<fs::path>());
}

}  // namespace

FileTime file_time_now() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return to_file_time(now);
}

// Asks Windows, because MinGW's last_write_time knows only whole seconds.
std::optional<FileVersion> file_version(const fs::path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return std::nullopt;
    }
    // Native separators make two spellings of one path, with slashes or backslashes, compare equal
    // as versions.
    return FileVersion{fs::path(path).make_preferred(),
                       join_halves(data.nFileSizeHigh, data.nFileSizeLow),
                       to_file_time(data.ftLastWriteTime)};
}

std::vector<FileVersion> files_in(const fs::path& folder, std::string_view extension) {
    std::vector<FileVersion> files;
    for (const auto& path : entries(folder)) {
        if (!equals_ignore_case(path_text(path.extension()), extension)) continue;
        // A file that vanished since the listing, or a folder with such an extension, gives no
        // version and is left out.
        if (auto version = file_version(path)) files.push_back(std::move(*version));
    }
    return files;
}

std::vector<fs::path> sub_folders(const fs::path& folder) {
    auto folders = entries(folder);
    std::erase_if(folders, [](const auto& path) { return !is_folder(path); });
    return folders;
}

std::vector<FileVersion> drawings_below(const fs::path& folder) {
    auto drawings = files_in(folder, ".dxf");
    for (const auto& sub_folder : sub_folders(folder)) {
        if (os::is_link(sub_folder)) continue;
        std::ranges::move(drawings_below(sub_folder), std::back_inserter(drawings));
    }
    // Needed at each level, because the drawings of sub folders are appended behind the folder's
    // own.
    std::ranges::sort(drawings);
    return drawings;
}

bool is_open_for_writing(const fs::path& path) {
    // The request does not share writing, so Windows refuses it while another program holds the
    // file open to write. Other failures, such as a missing file, give false.
    const auto file =
        os::own_handle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, 0, nullptr));
    return !file && GetLastError() == ERROR_SHARING_VIOLATION;
}

std::optional<fs::path> find_order_folder(const fs::path& expected) {
    if (is_folder(expected)) return expected;
    const auto name = expected.filename();
    const auto neighbours = sub_folders(expected.parent_path());
    // A separate pass before the prefix search, so that an exact name in any neighbour wins over a
    // neighbour whose name merely begins so.
    for (const auto& folder : neighbours) {
        if (is_folder(folder / name)) return folder / name;
    }
    for (const auto& folder : neighbours) {
        if (folder.filename().native().starts_with(name.native())) return folder;
    }
    return std::nullopt;
}

std::string container_stem(const fs::path& container) {
    auto stem = path_text(container.stem());
    return is_safe_file_name(stem) ? stem : "unknown";
}

fs::path output_folder(const DxfConfig& config, const fs::path& container) {
    const auto stem = to_path(container_stem(container));
    if (config.output_dir.empty()) return container.parent_path() / L"_天工格式" / stem;

    // For "D:\in\A1\门.dxfz" watched at "D:\in" this is "A1". On another drive it is empty.
    auto below = container.parent_path().lexically_normal().lexically_relative(
        to_path(config.watch_dir).lexically_normal());
    // A container outside the watched folder gives a path starting with "..", which would lead out
    // of the output folder; its output goes directly below that folder instead.
    if (config.watch_dir.empty() || (!below.empty() && *below.begin() == "..")) below.clear();
    // Only the tail is normalised: MinGW would take a backslash off the front of a network path.
    return to_path(config.output_dir).make_preferred() / (below / stem).lexically_normal();
}

}  // namespace velka::dxf_watcher
