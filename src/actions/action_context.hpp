#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actions/action_queue.hpp"
#include "base/shared.hpp"
#include "config/key_presets.hpp"
#include "win/input.hpp"
#include "win/window_manager.hpp"

namespace velka::config {
struct ClickSettings;
struct CoordinateProfile;
}  // namespace velka::config

namespace velka::actions {

// A button of the target. `coordinate` and `menu` are names in the coordinate profile.
struct MenuItem {
    std::string_view name;
    std::string_view coordinate;
    std::string_view menu;  // the menu or tab to open first; empty for none
};

// What F1 repeats: a saved action, or the newest formula line.
enum class RunKind { None, Action, Command };
struct LastRun {
    RunKind kind = RunKind::None;
    std::string action_name;
};

// So many clicks on a scroll arrow take the toolbar to its end.
inline constexpr int ARROW_CLICKS = 100;

win::ClickTiming click_timing(const config::ClickSettings& settings);

// What handlers and queued jobs share, and the clicks on named coordinates. Any thread may call
// anything. It is built once the hooks run, so the physical mouse can always be blocked.
class ActionContext {
public:
    // `start_target` serves while the window manager has no target; it may be null.
    ActionContext(std::shared_ptr<win::InputDriver> driver,
                  std::shared_ptr<win::WindowManager> window_manager, HWND start_target,
                  config::CoordinateProfile profile);

    [[nodiscard]] win::InputDriver& driver() const { return *driver_; }
    [[nodiscard]] win::WindowManager& window_manager() const { return *window_manager_; }
    [[nodiscard]] HWND current_target_hwnd() const;

    [[nodiscard]] std::shared_ptr<const config::CoordinateProfile> coordinate_profile() const;
    void replace_coordinates(config::CoordinateProfile profile);
    // In client coordinates of the target.
    [[nodiscard]] std::optional<POINT> named_point(std::string_view name) const;

    Result<> click_named_coordinate(std::string_view name);
    Result<> click_and_type_number(std::string_view name, double value);
    // Opens the item's menu first, unless that is remembered as open.
    Result<> click_menu_item(const MenuItem& item);
    // Scrolls the toolbar to its end. An arrow that was never captured is no failure.
    Result<> click_arrow(std::string_view name);

    // The coordinate name of the menu that click_menu_item opened last; empty for none.
    [[nodiscard]] std::string open_menu() const { return open_menu_.get(); }
    void forget_open_menu() { open_menu_.set({}); }
    // For a click of the operator's, which near the menu bar may have opened another menu.
    void forget_open_menu_near_menu_bar();

    // Settings, filled at the start and by every reload.
    Snapshot<config::KeyPresets> key_presets{config::default_key_presets()};
    std::atomic<bool> intercept_physical_mouse = false;
    // Between the click on a menu and the one on its item.
    std::atomic<Millis> menu_wait = 100ms;

    // Empty until the engine has started the queue.
    Locked<std::optional<ActionQueue>> action_queue;
    Locked<LastRun> last_run;

    // The submitted formula lines, the newest last.
    Locked<std::vector<std::string>> formula_history;
    Locked<std::optional<std::string>> last_formula_result;
    // A formula line is queued or being applied.
    std::atomic<bool> formula_busy = false;
    // Filled while a batch runs; its clicks then neither wait first nor put the cursor back.
    Locked<std::optional<POINT>> saved_cursor;

private:
    std::shared_ptr<win::InputDriver> driver_;
    std::shared_ptr<win::WindowManager> window_manager_;
    HWND start_target_;
    Snapshot<config::CoordinateProfile> coordinates_;
    Locked<std::string> open_menu_;
};

}  // namespace velka::actions
