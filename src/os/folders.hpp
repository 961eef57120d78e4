#pragma once

#include <filesystem>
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
Result<> remove_tree(const std::filesystem::path& path);

// Whether the path is a symbolic link or a junction, to a folder or a file.
bool is_link(const std::filesystem::path& path);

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

// A new folder with a name nobody could have chosen beforehand, in Windows' own temporary folder,
// protected as above, and whatever comes to lie in it alike. When elevated, a program of the user
// can read it, but can neither swap nor plant what an elevated one takes from there.
Result<std::filesystem::path> create_private_folder(std::string_view prefix, bool elevated);

// Removes the folders that create_private_folder made with this prefix, and nothing else; gives
// those that stay, each with why.
std::vector<std::pair<std::filesystem::path, CommonError>> remove_private_folders(
    std::string_view prefix);

}  // namespace velka::os
