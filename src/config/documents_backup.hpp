#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "base/result.hpp"

// The mirror of the operator's own configuration in the Documents folder.
namespace velka::config {

// Nothing when there is no Documents folder. The mirror itself need not exist.
std::optional<std::filesystem::path> documents_backup_dir();

// Copies back the files that are missing or nearly empty and the folders that are missing or
// empty; of those only what such a folder holds. Gives the number of items restored.
int migrate_config_from_documents(const std::filesystem::path& config_dir);

// Copies the configuration over the mirror and logs the number of items. Deletes nothing, and a
// damaged file never replaces its copy. Takes a while: run it on a thread of its own.
void backup_config_to_documents(const std::filesystem::path& config_dir);

}  // namespace velka::config
