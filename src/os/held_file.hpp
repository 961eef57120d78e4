#pragma once

#include <filesystem>

#include "base/result.hpp"
#include "os/handle.hpp"

namespace velka::os {

// The path that the system itself gives a file or folder, past short (8.3) names, links and the
// case of letters: two paths that lead to one file give one path. "\\?\" stays only where the
// path needs it.
Result<std::filesystem::path> final_path(HANDLE opened);
Result<std::filesystem::path> final_path(const std::filesystem::path& path);

// Whether `path` lies below `folder`, both as final_path gives them; a path that only names the
// folder itself is not below it.
bool lies_below(const std::filesystem::path& path, const std::filesystem::path& folder);

// A file held open for reading, which nobody may write, rename or delete while this lives, so
// that what was checked of it stays true of what is then used.
class HeldFile {
public:
    // A folder is refused.
    static Result<HeldFile> open(const std::filesystem::path& path);

    // Its final_path.
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    [[nodiscard]] HANDLE handle() const { return handle_.get(); }

private:
    HeldFile(Handle handle, std::filesystem::path path)
        : handle_(std::move(handle)), path_(std::move(path)) {}

    Handle handle_;
    std::filesystem::path path_;
};

}  // namespace velka::os
