#pragma once

#include <filesystem>
#include <memory>

#include "dlls/winseek/exports.hpp"
#include "win/export_table.hpp"
#include "win/window.hpp"

namespace velka::win {

// winseek.dll. All twelve exports must be there, although the window manager calls only three.
class Winseek : public ExportTable {
public:
    using ExportTable::ExportTable;

    // The current child window of the main window's process whose title has no excluded keyword.
    [[nodiscard]] HWND find_child_window(HWND main_window, const Keywords& excluded) const;

    VELKA_EXPORT(find_active_child_window);
    VELKA_EXPORT(get_window_info);
    VELKA_EXPORT(find_window_by_title);
    VELKA_EXPORT(get_process_id);
    VELKA_EXPORT(activate_window);
    VELKA_EXPORT(find_child_window_background);
    VELKA_EXPORT(get_window_title);
    VELKA_EXPORT(is_window_valid_for_background);
    VELKA_EXPORT(is_window_valid_extended);
    VELKA_EXPORT(check_window_belongs_to_process);
    VELKA_EXPORT(get_window_fast_info);
    VELKA_EXPORT(move_window_to_mouse_right);
};

// From the program's folder, when it passes os::program_file.
Result<std::shared_ptr<const Winseek>> load_winseek(const std::filesystem::path& folder);

}  // namespace velka::win
