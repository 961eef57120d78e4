#pragma once

#include <optional>
#include <string>

#include "shell/commands/command.hpp"

// hotkeys.json and key_presets.json, which the pages take and give as whole texts. A text must be
// JSON, and is stored byte for byte.
namespace velka::shell {

Result<std::string> get_hotkeys();
// The new hotkeys are in force when this returns.
Result<> save_hotkeys(const std::string& content);
std::string get_hotkeys_default();
// Asks where to; gives the path, or nothing when the operator cancels.
Result<std::optional<std::string>> export_hotkeys(const PageWindow& window,
                                                  const std::string& content);

Result<std::string> get_preset_texts();
// The engine takes them over at its next reload.
Result<> set_preset_texts(const std::string& content);

}  // namespace velka::shell
