#pragma once

#include <filesystem>

#include "hotkey/binding.hpp"

namespace velka::runner {

// The hotkeys that saved actions carry in their own files. A file that cannot be used is passed
// over; of two on the same keys, the one whose name sorts later wins.
hotkey::HotkeyTable load_action_hotkeys(const std::filesystem::path& actions_folder);

}  // namespace velka::runner
