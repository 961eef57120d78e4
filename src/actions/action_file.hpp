#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"

// A saved action is the file "actions\<name>.json" in the configuration directory.
namespace velka::actions {

struct ActionFile {
    std::string name;
    Json steps = Json::array();  // "actions"; a step is checked only when it runs
    double created_time = 0;     // seconds since 1970
    std::string username;
    std::string action_id;
    bool synced = false;  // the server has acknowledged it
};

// Nothing for a name that may not become a file name.
std::optional<std::filesystem::path> action_path(const std::filesystem::path& config_dir,
                                                 std::string_view name);
// Sorted by their bytes; none when the folder is missing.
Result<std::vector<std::string>> list_action_names(const std::filesystem::path& config_dir);

Result<ActionFile> parse_action_file(std::string_view text);
// Fails with "动作不存在: …" for a missing or blank file, and with the kind Config for a bad one.
Result<ActionFile> load_action_file(const std::filesystem::path& config_dir, std::string_view name);

// The identifier under which the server knows one saving of an action.
std::string make_md5_id(std::string_view user_name, std::string_view action_name, double seconds);
// An action that this user saves now.
ActionFile new_action_file(std::string name, Json steps, std::string user_name);

// Creates the folder when it is missing. `hotkey`, a text or null, is written when it is given.
Result<> save_action_file(const std::filesystem::path& config_dir, const ActionFile& action,
                          const std::optional<Json>& hotkey = std::nullopt);
// Sets "synced" in the file, unless the action has been saved anew or deleted since.
Result<> mark_action_synced(const std::filesystem::path& config_dir, const ActionFile& action);
// A file that is missing is no failure. Fails with the system's error.
Result<> delete_action_file(const std::filesystem::path& config_dir, std::string_view name);

}  // namespace velka::actions
