#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/files.hpp"
#include "base/result.hpp"
#include "os/handle.hpp"

namespace velka::os {

// Removes a file, or a folder with all that it holds; one that is missing is no failure. Of a link
// or junction only the link goes, where MinGW's remove_all would empty the folder it leads to.
// Below the path itself nothing is removed by path: see FolderRemoval.
Result<> remove_tree(const std::filesystem::path& path);

// A folder held open while it is emptied. What it holds is listed from the open folder and opened
// relative to it, without following a link, so that a folder renamed away meanwhile, with a link
// put in its place, loses its own entries and the link's target nothing.
class FolderRemoval {
public:
    // The folder itself; a link in its place is refused.
    static Result<FolderRemoval> open(const std::filesystem::path& folder);

    // What it holds now, by name.
    [[nodiscard]] Result<std::vector<std::wstring>> entries() const;
    // One entry, with all that it holds; of a link only the link.
    [[nodiscard]] Result<> remove(const std::wstring& name) const;
    // Every entry, then the folder.
    [[nodiscard]] Result<> remove_all() const;

    [[nodiscard]] HANDLE handle() const { return folder_.get(); }

private:
    FolderRemoval(std::filesystem::path path, Handle folder)
        : path_(std::move(path)), folder_(std::move(folder)) {}
    [[nodiscard]] Result<> remove_followed_link(const std::filesystem::path& path,
                                                HANDLE opened) const;

    std::filesystem::path path_;  // where it was opened, for messages
    Handle folder_;
};

// Removes the file `relative` below `folder`, going down from the open folder without following a
// link on the way; `folder` itself may be one.
Result<> remove_file_below(const std::filesystem::path& folder,
                           const std::filesystem::path& relative);

// Whether the path is a symbolic link or a junction, to a folder or a file; the placeholders of
// cloud storage are none.
bool is_link(const std::filesystem::path& path);

// The first link or junction on the way from `folder` down to `path`, `folder` itself not
// counted: the operator may have chosen one.
std::optional<std::filesystem::path> link_below(const std::filesystem::path& folder,
                                                const std::filesystem::path& path);

// Equal for the paths that Windows takes for one: without regard to case, or to dots and blanks
// at the end.
std::wstring name_key(const std::filesystem::path& path);

// A new, empty file in place of whatever was there (of a link only the link goes), open for
// reading and writing. While it is open, others may read it but neither write, rename nor
// delete it, so that what was checked in it stays what is used.
Result<File> create_unshared_file(const std::filesystem::path& path);

// How a private folder is protected: the system and administrators may do anything, others only
// read and run, and the folder does not take the permissions of the folder that holds it. A
// process that is not elevated runs as the user, who must then write there too; as nothing that
// it starts runs elevated, nothing elevated takes what lies there.
using SecurityDescriptor = Owned<PSECURITY_DESCRIPTOR, LocalFree>;
Result<SecurityDescriptor> private_folder_security(bool elevated);

// Whether the token grants `access` to a file or folder of this descriptor.
bool token_may(HANDLE token, PSECURITY_DESCRIPTOR descriptor, ACCESS_MASK access);

// Whether the operator could add files and folders to `folder` without elevation; where it does
// not exist yet, to the nearest folder above it that does. Without an unelevated twin of the
// process's token the operator has no other rights, and may.
bool operator_may_write(const std::filesystem::path& folder);

// A new folder with a name nobody could have chosen beforehand, in Windows' own temporary folder,
// protected as above, and whatever comes to lie in it alike. When elevated, a program of the user
// can read it, but can neither swap nor plant what an elevated one takes from there.
Result<std::filesystem::path> create_private_folder(std::string_view prefix, bool elevated);

// Whether a folder of this descriptor can only be one that create_private_folder made and that
// nobody could change since: made elevated, it is owned by the system or the administrators, its
// permissions are its own, and nobody else may change what it holds; made without elevation, it
// is the user's.
bool is_unchanged_private_folder(PSECURITY_DESCRIPTOR descriptor, bool elevated, PSID user);

// Removes the folders that create_private_folder made with this prefix, and nothing else; gives
// those of such a name that stay, each with why.
std::vector<std::pair<std::filesystem::path, CommonError>> remove_private_folders(
    std::string_view prefix, bool elevated);

}  // namespace velka::os
