#include "actions/step_window.hpp"

#include "base/json.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "os/window_control.hpp"

namespace velka::actions {
namespace {

constexpr auto AFTER_ACTIVATION = 20ms;

std::string recorded_title(const Json& step) {
    return text_member(step, "window_title").value_or("");
}

bool bears_title(HWND window, std::string_view title) {
    return !title.empty() && contains(os::window_title(window), title);
}

HWND find_step_window_elsewhere(const Json& step) {
    const auto title = recorded_title(step);
    if (title.empty()) return nullptr;
    if (HWND visible = win::find_visible_window_by_title(title)) return visible;
    // Handles are used again, so an old one may be any window by now.
    HWND recorded = recorded_handle(step);
    return bears_title(recorded, title) ? recorded : nullptr;
}

}  // namespace

bool step_window_is_main(const win::WindowManagerConfig& config, const Json& step) {
    const auto title = recorded_title(step);
    return title == "主窗口" || (!title.empty() && win::title_matches(title, config.main_titles));
}

HWND recorded_handle(const Json& step) {
    return reinterpret_cast<HWND>(integer_member(step, "window_hwnd").value_or(0));
}

HWND find_step_window_in_target(const win::WindowManager& windows, const Json& step) {
    const DWORD process_id = windows.target_pid();
    if (process_id == 0) return nullptr;
    const auto title = recorded_title(step);
    HWND titled = os::find_top_level_window([&](HWND window) {
        return IsWindowVisible(window) && os::window_process_id(window) == process_id &&
               bears_title(window, title);
    });
    if (titled != nullptr) return titled;
    HWND recorded = recorded_handle(step);
    return IsWindow(recorded) && os::window_process_id(recorded) == process_id ? recorded : nullptr;
}

Result<HWND> resolve_target_window(win::WindowManager& windows, const Json& step) {
    HWND window = find_step_window_in_target(windows, step);
    if (window == nullptr) window = find_step_window_elsewhere(step);
    if (window == nullptr) window = windows.find_child_window_foreground_first();
    if (window == nullptr) return fail("找不到目标窗口（title/hwnd 都失效，且当前无活动子窗口）");
    activate_step_window(window);
    return window;
}

void activate_step_window(HWND window) {
    os::restore_if_minimized(window);
    if (GetForegroundWindow() == window) return;
    SetForegroundWindow(window);
    sleep_for(AFTER_ACTIVATION);
    if (HWND front = GetForegroundWindow(); front != window) {
        print_line("[resolve_window] ⚠️ 激活失败 hwnd={} 前台={}", os::handle_text(window),
                   os::handle_text(front));
    }
}

}  // namespace velka::actions
