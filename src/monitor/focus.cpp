// The half of WindowMonitor that follows the focus, through events or by polling.

#include <algorithm>

#include "monitor/monitor.hpp"
#include "state/flags.hpp"
#include "win/window_manager.hpp"

namespace velka::monitor {
namespace {

using state::log_debug;
using state::log_trace;

bool is_listed(const std::vector<std::string>& classes, const std::string& class_name) {
    return std::ranges::find(classes, class_name) != classes.end();
}

}  // namespace

void WindowMonitor::refresh_focus() {
    const std::lock_guard lock(changing_);
    if (state::TARGET_FOCUSED && (state::RADIAL_ACTIVE || state::OVERLAY_ACTIVE)) {
        set_focused(true);
        return;
    }
    HWND foreground = GetForegroundWindow();
    const auto target = state_.lock()->target;
    if (!foreground || !target.hwnd || release_if_dead()) return;

    const DWORD pid = os::window_process_id(foreground);
    const bool came_to_front =
        std::exchange(state_.lock()->polled_foreground, foreground) != foreground;
    if (pid != GetCurrentProcessId()) {
        set_focused(pid == target.pid);
    } else if (state::TARGET_FOCUSED) {
        set_focused(true);
    }
    if (came_to_front && pid == target.pid && !state::HOOK2_ACTIVE) {
        events_.send(ForegroundInProcess{foreground, pid});
    }
}

void WindowMonitor::on_foreground(const win::WindowEvent& event) {
    const auto class_name = os::window_class(event.hwnd);
    const bool focused = is_target_focused();
    const bool self_activated = unix_time_ms() < state::SELF_ACTIVATION_UNTIL_MS;
    const bool special = is_listed(config_.get()->special_window_classes, class_name);
    log_trace(
        "[主窗口监控] 入口 hwnd={} pid={} title='{}' class='{}' | prev={} radial={} self_act={} "
        "special={}",
        os::handle_text(event.hwnd), event.pid, os::window_title(event.hwnd), class_name, focused,
        state::RADIAL_ACTIVE.load(), self_activated, special);

    if (!focused) {
        on_foreground_while_outside(event.hwnd);
    } else if (state::RADIAL_ACTIVE) {
        log_debug("[主窗口监控] 焦点切换被忽略: 圆盘激活");
    } else if (self_activated) {
        log_debug("[主窗口监控] 焦点切换被忽略: 自激活窗口期");
    } else if (special) {
        log_debug("[主窗口监控] 焦点切换被忽略: 命中特殊窗口类名");
    } else {
        on_foreground_while_focused(event, class_name);
    }
}

void WindowMonitor::on_foreground_while_focused(const win::WindowEvent& event,
                                                const std::string& class_name) {
    const bool keeps_caps = is_listed(config_.get()->capslock_window_classes, class_name);
    const bool kept_caps = state::skip_turn_off_caps.exchange(keeps_caps);
    log_trace("[主窗口监控] 状态A → 更新 skip_turn_off_caps: {} → {}", kept_caps, keeps_caps);

    const auto target = state_.lock()->target;
    const bool same_process = target.hwnd && event.pid == target.pid;
    const bool transition = is_transition_class(class_name);
    debounce_.schedule(Clock::now(), transition);
    log_trace("[主窗口监控] 状态A → schedule 防抖（is_focused={}, is_transition={}）", same_process,
              transition);
    if (same_process) {
        log_trace("[主窗口监控] 状态A → 同进程前台切换，发 ForegroundInProcess");
        events_.send(ForegroundInProcess{event.hwnd, event.pid});
    }
}

void WindowMonitor::on_foreground_while_outside(HWND window) {
    const auto state = state_.get();
    const bool is_target = state.target.hwnd && window == state.target.hwnd;
    const bool is_stable = state.window_manager && state.window_manager->is_stable_window(window);
    if (!is_target && !is_stable) {
        log_trace("[主窗口监控] 状态B → hwnd({}) != target({}) 且非 stable_child，忽略",
                  os::handle_text(window), os::handle_text(state.target.hwnd));
        return;
    }
    log_trace("[主窗口监控] 状态B → 命中(hwnd==target={} 或 stable_child={})，发 FocusEntered",
              is_target, is_stable);
    debounce_.schedule(Clock::now(), false);
    log_trace("[主窗口监控] 状态B 命中 → schedule 防抖");
}

void WindowMonitor::settle_focus() {
    const auto verdict = debounce_.take(Clock::now());
    if (verdict == FocusDebounce::Verdict::Silenced) {
        log_debug("[主窗口监控] 防抖到期 → 处于子窗口销毁静默期，无视当前前台变化");
    }
    if (verdict != FocusDebounce::Verdict::Due) return;

    HWND foreground = GetForegroundWindow();
    const auto target = state_.lock()->target;
    if (!foreground || !target.hwnd) return;
    const DWORD pid = os::window_process_id(foreground);
    const auto class_name = os::window_class(foreground);
    const bool focused = pid == target.pid;
    const bool keeps_caps = is_listed(config_.get()->capslock_window_classes, class_name);
    state::skip_turn_off_caps = keeps_caps;

    if (focused == is_target_focused()) {
        log_debug("[主窗口监控] 防抖到期 → 真实前台 class='{}' pid={} 状态未变，不发事件",
                  class_name, pid);
        return;
    }
    log_debug("[主窗口监控] 防抖到期 → 真实前台 class='{}' pid={} is_focused={} skip={} → 发 {}",
              class_name, pid, focused, keeps_caps, focused ? "Entered" : "Left");
    set_focused(focused);
}

void WindowMonitor::set_focused(bool focused) {
    if (std::exchange(state_.lock()->focused, focused) == focused) return;
    events_.send(focused ? MonitorEvent(FocusEntered{}) : FocusLeft{});
}

}  // namespace velka::monitor
