#pragma once

#include <windows.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "base/clock.hpp"
#include "base/shared.hpp"
#include "win/window.hpp"
#include "win/window_classes.hpp"
#include "win/window_config.hpp"

namespace velka::win {

class Winseek;

// Knows the bound main window of the target, sorts the target's other windows and brings them to
// the front. Any thread may call anything. Where there is no window, the handle is null.
class WindowManager {
public:
    // A winseek.dll that cannot be loaded from `helper_folder` leaves all to our own code.
    WindowManager(WindowManagerConfig config, std::filesystem::path helper_folder);

    void update_config(WindowManagerConfig config);
    [[nodiscard]] std::shared_ptr<const WindowManagerConfig> config_snapshot() const;

    void set_target(HWND window);
    void clear_target();
    [[nodiscard]] HWND target_hwnd() const;
    // 0 while no target is bound.
    [[nodiscard]] DWORD target_pid() const;

    // Sorts the target's windows afresh. Sets EXCLUDE_WINDOWS_CHANGED when `exclude` gains one.
    void classify_windows();
    // These three answer from the last classification.
    [[nodiscard]] WindowClasses window_classes_snapshot() const;
    [[nodiscard]] bool is_stable_window(HWND window) const;
    [[nodiscard]] bool attribute_window_exists() const;

    // The window of the target, other than its main window, that input should go to.
    HWND find_child_window_foreground_first();
    // Shown, not minimised, closable and, while a target is bound, of its process.
    [[nodiscard]] bool is_child_window_valid(HWND window) const;

    // Takes 50 to 140 ms and reports nothing: a caller that must know tests the foreground.
    void activate_with_fallback(HWND window) const;
    void place_window_right_of_cursor(HWND window) const;

private:
    struct Target {
        HWND window = nullptr;
        DWORD process_id = 0;
    };
    struct CachedChild {
        HWND window = nullptr;
        Clock::time_point cached_at;
    };

    void load_finder(HelperPreference find_mode);
    void invalidate_child_cache(std::string_view reason);
    HWND cache_child(HWND window);
    // Of the target's process, not its main window, and not excluded by its title.
    [[nodiscard]] bool is_target_dialog(HWND window) const;
    [[nodiscard]] HWND search_child_window() const;

    std::filesystem::path helper_folder_;
    Snapshot<WindowManagerConfig> config_;
    Locked<std::shared_ptr<const Winseek>> finder_;
    Locked<std::optional<Target>> target_;
    Locked<WindowClasses> classes_;
    // The last classification's `exclude`, which unbinding leaves alone, so that a dialog that
    // stayed open is not new to the next binding.
    Locked<WindowList> exclude_set_;
    Locked<CachedChild> child_cache_;
};

// From the settings document, with the winseek.dll beside the program.
std::shared_ptr<WindowManager> create_window_manager(const Json& settings);

}  // namespace velka::win
