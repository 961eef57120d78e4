#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

// Reading and listing files. Nothing here throws; failures are of the kind Io and carry the
// system's code. Files are written through os::Door.
namespace velka {

namespace fs = std::filesystem;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Open to be read, in binary; child processes do not inherit the file. This system writes only
// through os::Door.
Result<File> open_file(const fs::path& path);
Result<std::string> read_file(const fs::path& path);

bool path_exists(const fs::path& path);
bool is_file(const fs::path& path);
bool is_folder(const fs::path& path);
// The entries' full paths, sorted.
Result<std::vector<fs::path>> list_folder(const fs::path& folder);
// The same, but a failure part way keeps the entries read before it; a folder that cannot be
// listed at all gives none.
std::vector<fs::path> list_folder_as_far_as_readable(const fs::path& folder);

// Where to keep a damaged file: "<name>.bad", else "<name>.1.bad" and so on.
fs::path unused_bad_path(const fs::path& path);

// Whether a name from outside may become one component of a path: it is not empty, "." or "..",
// holds no control character and none of \ / : * ? " < > |, and is no device such as "NUL".
bool is_safe_file_name(std::string_view name);

}  // namespace velka
