#include "runner/settings.hpp"

#include <algorithm>

#include "base/json.hpp"
#include "config/settings.hpp"
#include "state/flags.hpp"

namespace velka::runner {
namespace {

constexpr double DEFAULT_POLL_SECONDS = 0.2;
constexpr double SHORTEST_POLL_SECONDS = 0.05;

double poll_seconds(const Json& settings, std::string_view key) {
    return number_member(global_settings(settings), key).value_or(DEFAULT_POLL_SECONDS);
}

}  // namespace

const Json& global_settings(const Json& settings) {
    return member(settings, config::GLOBAL_SETTINGS);
}

void apply_switches(const Json& settings) {
    const auto is_on = [&](std::string_view key) {
        return bool_member(global_settings(settings), key).value_or(true);
    };
    state::auto_caps = is_on("自动切换大写");
    state::off_safe = is_on("窗口外大写状态");
    state::SEARCH_DROPDOWN = is_on("搜索窗口下拉列表");
    state::CENTER_ATTRIBUTE_WINDOW = is_on("板件属性窗口居中");
}

bool intercepts_physical_mouse(const Json& settings) {
    return bool_member(global_settings(settings), "拦截物理鼠标功能").value_or(false);
}

bool FocusTracking::event_driven() const {
    return interval <= SHORTEST_POLL_SECONDS;
}

FocusTracking focus_tracking(const Json& settings) {
    return {poll_seconds(settings, "热键监控线程间隔")};
}

Millis child_poll_interval(const Json& settings) {
    return seconds_to_millis(
        std::max(poll_seconds(settings, "子窗口监控间隔"), SHORTEST_POLL_SECONDS));
}

}  // namespace velka::runner
