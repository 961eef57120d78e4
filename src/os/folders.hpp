#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/files.hpp"
#include "base/result.hpp"
#include "os/door.hpp"
#include "os/handle.hpp"

namespace velka::os {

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

// The owner, group and permissions of what the handle holds, which needs READ_CONTROL.
Result<SecurityDescriptor> security_of(HANDLE held);

// Whether the operator could do `rights` to the held file or folder without elevation: judged on
// what the handle holds, whatever its name leads to now. Without an unelevated twin of the
// process's token the operator has no other rights, and may; a handle whose security cannot be
// read may not.
bool unelevated_may(HANDLE held, ACCESS_MASK rights);
// The same for asking whether the operator could change something: there a handle whose security
// cannot be read might.
bool unelevated_might(HANDLE held, ACCESS_MASK rights);

// The same for adding files and folders to `folder`, as it is named now; where it does not exist
// yet, to the nearest folder above it that does.
bool operator_may_write(const std::filesystem::path& folder);

// A new folder with a name nobody could have chosen beforehand, in Windows' own temporary folder,
// protected as above, and whatever comes to lie in it alike. When elevated, a program of the user
// can read it, but can neither swap nor plant what an elevated one takes from there.
Result<std::filesystem::path> create_private_folder(std::string_view prefix, bool elevated);

// The same, held open as a Door from the moment it was made: the one Door that may write programs
// (an update unpacks and hands over through it), as nobody else can change what it holds.
Result<Door> create_private_door(std::string_view prefix, bool elevated);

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
