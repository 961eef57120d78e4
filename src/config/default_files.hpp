#pragma once

#include <filesystem>

#include "base/json_fwd.hpp"

namespace velka::config {

// Creates the files that are missing, with a note for each, and repairs the radial menu's. Failures
// are silent. Restore from the Documents mirror first: a default file would block that.
void write_default_config_files(const std::filesystem::path& config_dir);

Json default_radial_menu_config();

// Creates the file, or appends the top-level members that it lacks. One that does not parse is
// kept under a name ending in ".bad" and replaced by the default.
void ensure_radial_menu_config(const std::filesystem::path& path);

}  // namespace velka::config
