#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace velka::config {

// The text that each digit key stands for.
using KeyPresets = std::map<std::string, std::string, std::less<>>;

KeyPresets default_key_presets();

// The entries of key_presets.json over the defaults. A file with any fault is ignored.
KeyPresets load_key_presets(const std::filesystem::path& config_dir);

}  // namespace velka::config
