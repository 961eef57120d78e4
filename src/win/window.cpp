#include "win/window.hpp"

#include <algorithm>

#include "base/clock.hpp"
#include "base/text.hpp"
#include "os/window_control.hpp"
#include "state/flags.hpp"

namespace velka::win {
namespace {

constexpr auto FOREGROUND_SETTLING = 30ms;

}  // namespace

bool title_matches(std::string_view title, const Keywords& keywords) {
    return std::ranges::any_of(keywords, [&](const auto& word) { return contains(title, word); });
}

bool has_close_button(HWND window) {
    if (os::has_system_menu(window)) return true;
    const std::string title = state::DEBUG_MODE ? os::window_title(window) : "";
    if (!title.empty()) {
        state::log_trace("[窗口管理] 样式检查: 无关闭按钮 {} '{}' 样式=0x{:X}",
                         os::handle_text(window), title,
                         static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)));
    }
    return false;
}

std::string process_image_name(DWORD process_id) {
    const auto path = os::process_image_path(process_id);
    return path.empty() ? "unknown" : path_text(path.filename());
}

POINT cursor_pos() {
    POINT point{};
    return GetCursorPos(&point) ? point : POINT{};
}

std::optional<POINT> client_to_screen(HWND window, POINT point) {
    // A minimised window lies far off the screen, so the cursor would stop over another program.
    if (!IsWindow(window) || os::is_minimized(window)) return std::nullopt;
    if (!ClientToScreen(window, &point)) return std::nullopt;
    return point;
}

HWND find_visible_window_by_title(std::string_view text) {
    return os::find_top_level_window([&](HWND window) {
        return IsWindowVisible(window) && contains(os::window_title(window), text);
    });
}

bool set_foreground_with_retry(HWND window) {
    if (!IsWindow(window)) return false;
    if (GetForegroundWindow() == window) return true;

    const auto came_to_front = [window](auto attempt) {
        attempt(window);
        sleep_for(FOREGROUND_SETTLING);
        return GetForegroundWindow() == window;
    };
    if (came_to_front(SetForegroundWindow) || came_to_front(os::set_foreground_attached) ||
        came_to_front(os::set_foreground_after_alt)) {
        return true;
    }
    print_line("[set_foreground_with_retry] ⚠️ 三层回退全部失败: target={}",
               os::handle_text(window));
    return false;
}

void set_foreground_if_window(HWND window) {
    if (IsWindow(window)) SetForegroundWindow(window);
}

}  // namespace velka::win
