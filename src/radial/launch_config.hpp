#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/json_fwd.hpp"
#include "base/result.hpp"

// Which saved action sits in which sector, and the document that tells the menu program.
namespace velka::radial {

// Actions go by their file names, sectors by their numbers as decimal text.
struct SectorLayout {
    using TextMap = std::map<std::string, std::string>;

    TextMap sector_actions;
    TextMap sector_icons;
    TextMap action_icon_bindings;
    // The action of each sector in turn; empty for a free one.
    std::vector<std::string> sectors;
    // The three maps differ from those of the document.
    bool changed = false;
};

// Frees the sectors of actions that are gone and fills free ones; all others stay where they are.
SectorLayout build_radial_config(const Json& document,
                                 const std::vector<std::string>& action_files);

// What the launch folders are named after (os::create_private_folder).
constexpr std::string_view LAUNCH_FOLDER_PREFIX = "velka-ring";

// Brings the stored layout up to date and writes the copy for one launch, whose path it gives:
// in a private folder of its own, which the caller removes when the menu program has ended.
// The stored document is looked for in `config_dir`, then in `program_dir`.
Result<std::filesystem::path> write_radial_config(const std::filesystem::path& config_dir,
                                                  const std::filesystem::path& program_dir);

// The action that a sector's entry stands for, when the menu reports it back; empty for none.
std::string selected_action_name(const Json& entry);

}  // namespace velka::radial
