#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>

// The system's pickers. Each gives nothing when the operator cancels.
namespace velka::shell {

std::optional<std::filesystem::path> pick_folder(HWND owner, std::filesystem::path start);
std::optional<std::filesystem::path> pick_json_file_to_save(HWND owner, const wchar_t* name);

}  // namespace velka::shell
