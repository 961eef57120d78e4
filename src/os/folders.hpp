#pragma once

#include <filesystem>

#include "base/result.hpp"

namespace velka::os {

// Removes a file, or a folder with all that it holds; one that is missing is no failure. Of a link
// or junction only the link goes, where MinGW's remove_all would empty the folder it leads to.
Result<> remove_tree(const std::filesystem::path& path);

}  // namespace velka::os
