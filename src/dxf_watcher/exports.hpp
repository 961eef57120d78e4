#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <vector>

#include "dxf_watcher/config.hpp"

// Where the target program's exports lie, and where their conversions go.
namespace velka::dxf_watcher {

// The clock that stamps files, in steps of 100 ns.
using FileTime = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
FileTime file_time_now();

// One state of a file: a new export under the same name is another.
struct FileVersion {
    fs::path path;
    std::uint64_t size = 0;
    FileTime changed{};

    auto operator<=>(const FileVersion&) const = default;
};

std::optional<FileVersion> file_version(const fs::path& path);
// The files directly in `folder` with that extension (".dxfz"), in either case.
std::vector<FileVersion> files_in(const fs::path& folder, std::string_view extension);
std::vector<fs::path> sub_folders(const fs::path& folder);
// Every drawing in and below `folder`, sorted, but none behind a link, which may lead back up.
std::vector<FileVersion> drawings_below(const fs::path& folder);
bool is_open_for_writing(const fs::path& path);

// `expected` is "<watch_dir>\<number>_<name>". Where that is no folder: one of that name a level
// deeper, else one beside it whose name begins so.
std::optional<fs::path> find_order_folder(const fs::path& expected);

// The container's name without its extension; "unknown" when that is no name for a folder.
std::string container_stem(const fs::path& container);
fs::path output_folder(const DxfConfig& config, const fs::path& container);

}  // namespace velka::dxf_watcher
