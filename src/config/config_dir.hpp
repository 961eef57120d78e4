#pragma once

#include <filesystem>

namespace velka::config {

// What the configuration directory holds.
inline constexpr auto SETTINGS_FILE = L"hotkeys.json";
inline constexpr auto COORDINATES_FILE = L"coordinates.json";
inline constexpr auto KEY_PRESETS_FILE = L"key_presets.json";
inline constexpr auto RADIAL_MENU_FILE = L"radial_menu_config.json";
inline constexpr auto SERVER_CONFIG_FILE = L"server_config.json";
inline constexpr auto USER_CONFIG_FILE = L"user_config.json";
inline constexpr auto LOG_CONFIG_FILE = L"log_config.json";
inline constexpr auto ACTIONS_FOLDER = L"actions";
inline constexpr auto PROFILES_FOLDER = L"config_profiles";

// Where the note about an unwritable program folder goes.
enum class FallbackNote { Log, StandardError };

// CONFIG_DIR as it stands, even when empty; else the program's folder when it can be written; else
// a folder in APPDATA. Decided afresh on every call.
std::filesystem::path resolve_config_dir(FallbackNote note = FallbackNote::Log);

}  // namespace velka::config
