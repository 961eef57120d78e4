#include "mouse/config.hpp"

#include <algorithm>

#include "base/json.hpp"
#include "win/input.hpp"

namespace velka::mouse {
namespace {

constexpr double LONGEST_HOOK_MODE_INTERVAL = 0.02;
constexpr double SHORTEST_POLL_INTERVAL = 0.005;
constexpr Millis SHORTEST_MENU_WAIT = 10ms;

struct PositiveSetting {
    std::string_view key;
    double MouseConfig::* field;
};

constexpr PositiveSetting POSITIVE_SETTINGS[] = {
    {"鼠标状态监听间隔", &MouseConfig::listen_interval},
    {"中键时间阈值", &MouseConfig::middle_threshold},
    {"中键模式按键阈值", &MouseConfig::combo_key_threshold},
    {"X2长按阈值", &MouseConfig::x2_long_threshold},
};

}  // namespace

bool MouseConfig::hook_mode() const {
    return listen_interval <= LONGEST_HOOK_MODE_INTERVAL;
}

double MouseConfig::poll_interval() const {
    return std::max(listen_interval, SHORTEST_POLL_INTERVAL);
}

Millis MouseConfig::menu_wait() const {
    return std::max(seconds_to_millis(left_threshold), SHORTEST_MENU_WAIT);
}

MouseConfig parse_mouse_config(const Json& section) {
    MouseConfig config;
    for (const auto& [key, field] : POSITIVE_SETTINGS) {
        if (const auto value = number_member(section, key); value > 0.0) config.*field = *value;
    }
    config.left_threshold = number_member(section, "左键时间阈值").value_or(config.left_threshold);
    config.enter_by_message = text_member(section, "右键回车方式") == "发送消息";
    config.x2_middle_mode = text_member(section, "X2按钮功能") == "中键模式";
    config.right_enter_enabled = bool_member(section, "启用右键回车功能").value_or(false);
    config.middle_mode_enabled = bool_member(section, "启用中键模式功能").value_or(false);
    return config;
}

void send_enter(HWND window, bool by_message) {
    if (!by_message) {
        win::press_key(VK_RETURN);
    } else if (window) {
        PostMessageW(window, WM_KEYDOWN, VK_RETURN, 0);
        PostMessageW(window, WM_KEYUP, VK_RETURN, 0);
    }
}

}  // namespace velka::mouse
