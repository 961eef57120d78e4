#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>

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

// What the path leads to now, opened only to read its security and attributes, whoever else has
// it open.
Handle open_for_security(const std::filesystem::path& path);

enum class ProgramKind { Library, Program };

// Whether the operator could change what is loaded from a file and the folder that holds it:
// `may(folder, rights)` tells what the operator may do to the folder, or else to the file, and
// each right that would change either counts alone (may_change of protection.hpp).
bool program_changeable(const std::function<bool(bool folder, ACCESS_MASK rights)>& may);

// The one judgement of what this program loads or starts of its own: `path` is held as a
// HeldFile, its name ends as the kind has it (".dll", ".exe"), and it lies below `own_folder` by
// its final path. Elevated, the operator may change neither the held file nor the folder that holds
// it without elevation, judged on their handles; unless the operator could change the running
// program itself, or its folder, where refusing would guard nothing and the start says so (see
// protection.hpp). A refusal gives only the reason, for the caller's line. What is loaded or
// started must be the held file (Library::load, start_process while it is held).
Result<HeldFile> program_file(const std::filesystem::path& path, ProgramKind kind,
                              const std::filesystem::path& own_folder);
Result<HeldFile> program_file(const std::filesystem::path& path, ProgramKind kind);

}  // namespace velka::os
