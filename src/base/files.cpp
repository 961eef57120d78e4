/*
 * Opens, reads and lists files, answers what a path is, and judges or picks file names. System
 * errors come back as failures, except in the yes-or-no queries and the lenient listing, which
 * drop them. Both listings share one loop and differ only in what they do with its error.
 */
#include "base/files.hpp"

#include <algorithm>
#include <array>
#include <cerrno>

#include "base/text.hpp"

namespace velka {
namespace {

Failure fail_with_errno() {
    // An errno of 0 would make a failure that carries the code for success, so EIO stands in for
    // it.
    return fail(std::error_code(errno != 0 ? errno : EIO, std::generic_category()));
}

// MinGW does not find a folder whose path ends in a separator.
fs::file_status status_of(const fs::path& path) {
    std::error_code ignored;
    return fs::status(path.empty() || path.has_filename() ? path : path / ".", ignored);
}

bool is_device_name(std::string_view name) {
    // Windows ignores the extension and blanks before it: "nul .txt" is the device too.
    const auto stem = to_upper(trim_end(name.substr(0, name.find('.'))));
    constexpr std::array DEVICES = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    if (std::ranges::find(DEVICES, stem) != DEVICES.end()) return true;
    if (!stem.starts_with("COM") && !stem.starts_with("LPT")) return false;
    // Counted in code points because the superscript digits take two bytes each in UTF-8. "COM¹"
    // leaves one character and is a device; "COM" leaves none and "COM10" two, so they are not.
    const auto number = to_code_points(stem).substr(3);
    return number.size() == 1 && number.find_first_of(U"0123456789¹²³") == 0;
}

}  // namespace

Result<File> open_file(const fs::path& path) {
#ifdef _WIN32
    File file(_wfopen(path.c_str(), L"rbN"));
#else
    File file(std::fopen(path.c_str(), "rbe"));
#endif
    if (!file) return fail_with_errno();
    return file;
}

Result<std::string> read_file(const fs::path& path) {
    const auto file = open_file(path);
    if (!file) return fail(file.error());

    std::string bytes;
    std::error_code unknown;
    // The size only saves reallocations. The loop reads until nothing more comes, so an unknown or
    // outdated size does no harm.
    if (const auto size = fs::file_size(path, unknown); !unknown) bytes.reserve(size);
    std::array<char, 64 * 1024> block;
    while (const auto count = std::fread(block.data(), 1, block.size(), file->get())) {
        bytes.append(block.data(), count);
    }
    // fread gives 0 both at the end and on an error; only ferror tells them apart.
    if (std::ferror(file->get()) != 0) return fail_with_errno();
    return bytes;
}

bool path_exists(const fs::path& path) {
    return fs::exists(status_of(path));
}

bool is_file(const fs::path& path) {
    return fs::is_regular_file(status_of(path));
}

bool is_folder(const fs::path& path) {
    return fs::is_directory(status_of(path));
}

namespace {

std::vector<fs::path> list_until_failure(const fs::path& folder, std::error_code& error) {
    std::vector<fs::path> paths;
    // The error is tested before the entry is used, both after opening and after each step, so a
    // failure ends the loop with the paths gathered so far.
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        paths.push_back(entry->path());
    }
    std::ranges::sort(paths);
    return paths;
}

}  // namespace

Result<std::vector<fs::path>> list_folder(const fs::path& folder) {
    std::error_code error;
    auto paths = list_until_failure(folder, error);
    if (error) return fail(error);
    return paths;
}

std::vector<fs::path> list_folder_as_far_as_readable(const fs::path& folder) {
    std::error_code ignored;
    return list_until_failure(folder, ignored);
}

// Creates nothing, so repeated calls give the same path until a file is written there.
fs::path unused_bad_path(const fs::path& path) {
    auto candidate = fs::path(path) += ".bad";
    for (int number = 1; path_exists(candidate); ++number) {
        candidate = fs::path(path) += fmt::format(".{}.bad", number);
    }
    return candidate;
}

bool is_safe_file_name(std::string_view name) {
    // Taken as unsigned, or the bytes of non-ASCII characters could be negative and count as below
    // 0x20.
    const auto is_control = [](unsigned char c) { return c < 0x20 || c == 0x7F; };
    // Windows drops trailing dots and blanks, so a name of nothing else is "." or "..".
    return name.find_first_not_of(". ") != std::string_view::npos &&
           name.find_first_of(R"(\/:*?"<>|)") == std::string_view::npos &&
           std::ranges::none_of(name, is_control) && !is_device_name(name);
}

}  // namespace velka
