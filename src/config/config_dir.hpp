#pragma once

#include <filesystem>

#include "base/result.hpp"
#include "os/door.hpp"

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

// What the rule chose, and the folder opened for it: the folder itself, or the nearest one above
// it that exists where it does not yet.
struct ConfigDirChoice {
    std::filesystem::path path;
    Result<os::Door> folder;
};

// CONFIG_DIR as it stands, even when empty; else the program's folder when it can be written; else
// a folder in APPDATA. Elevated, CONFIG_DIR and APPDATA count only for a folder that the operator
// could write without elevation, judged on the folder opened; one that cannot be opened and judged
// counts for none. Decided afresh on every call.
ConfigDirChoice choose_config_dir(FallbackNote note = FallbackNote::Log);

// The configuration directory, chosen at the first call and held for the program's life: every
// Door opened at its name, or below it, starts from the folder then opened, wherever the name
// leads meanwhile. The note goes where the first caller says. Only the program itself can change
// its environment; a new CONFIG_DIR or APPDATA is chosen afresh.
std::filesystem::path resolve_config_dir(FallbackNote note = FallbackNote::Log);

}  // namespace velka::config
