#pragma once

#include <filesystem>
#include <string>

#include "base/result.hpp"

namespace velka::os {

// Removes a file, or a folder with all that it holds; one that is missing is no failure. Of a link
// or junction only the link goes, where MinGW's remove_all would empty the folder it leads to.
Result<> remove_tree(const std::filesystem::path& path);

// Whether the path is a symbolic link or a junction, to a folder or a file.
bool is_link(const std::filesystem::path& path);

// Equal for the paths that Windows takes for one: without regard to case, or to dots and blanks
// at the end.
std::wstring name_key(const std::filesystem::path& path);

}  // namespace velka::os
