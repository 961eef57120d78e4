#include "runner/monitor_consumer.hpp"

#include <map>

#include "actions/action_context.hpp"
#include "base/text.hpp"
#include "base/thread.hpp"
#include "dxf_watcher/watcher.hpp"
#include "os/window_control.hpp"
#include "overlays/toast.hpp"
#include "radial/radial_process.hpp"
#include "runner/order_title.hpp"
#include "runner/poll_control.hpp"
#include "speed/bridge_start.hpp"
#include "speed/window_speed.hpp"
#include "state/flags.hpp"

namespace velka::runner {
namespace {

using dxf_watcher::DXF_WATCHER;
using overlays::show_toast;
using overlays::ToastKind;
using state::log_debug;
using state::log_trace;

constexpr auto TEMP_POLL_DURATION = 5s;

// The new bridge has been sent no factor yet; with window events no poll would send it one.
void inject_speed(speed::SpeedControl& control, const Sender<speed::RefreshRequest>& refresh,
                  DWORD pid, DWORD previous_pid) {
    const auto injection = speed::start_speed_bridge(pid, previous_pid);
    if (injection.enabled) {
        control.forget_factor();
        refresh.try_send({});
        show_toast("倍速模块已启动", fmt::format("{:.2f}x", control.config()->factor),
                   ToastKind::Info);
    } else {
        show_toast("倍速模块启动失败",
                   fmt::format("pid={} arch={}", pid, static_cast<int>(injection.bitness)),
                   ToastKind::Warning);
    }
}

struct CapsOutcome {
    std::string text;
    ToastKind kind = ToastKind::Info;
};

CapsOutcome turn_caps_off_outside() {
    if (state::skip_turn_off_caps) return {"跳过：板件属性窗口，不关大写"};
    const bool auto_caps = state::auto_caps;
    const bool off_safe = state::off_safe;
    if (!auto_caps || !off_safe) {
        return {fmt::format("未关大写 (auto_caps={}, off_safe={})", auto_caps, off_safe)};
    }
    if (win::set_caps_lock(false)) return {"关大写=✅"};
    return {"关大写=❌失败", ToastKind::Warning};
}

class MonitorConsumer {
public:
    explicit MonitorConsumer(ConsumerHandles handles) : handles_(std::move(handles)) {}

    void operator()(const monitor::TargetBound& event) {
        log_debug("[事件消费] 目标窗口已绑定: {} (hwnd={}, pid={})", event.title,
                  os::handle_text(event.hwnd), event.pid);
        state::TARGET_HWND = event.hwnd;
        windows().set_target(event.hwnd);
        if (bring_target_to_front(event.hwnd)) log_debug("🎯 [Monitor] 已成功激活目标窗口到前台");

        const DWORD previous = std::exchange(injected_pid_, event.pid);
        if (previous == event.pid) return;
        std::ignore = start_detached(
            "velka-speed-inject",
            [speed = handles_.speed, refresh = handles_.refresh_requests, pid = event.pid,
             previous] { inject_speed(*speed, refresh, pid, previous); });
    }

    void operator()(monitor::TargetLost) {
        log_debug("[事件消费] 目标窗口已丢失，清理脏状态...");
        windows().clear_target();
        child_titles_.clear();
        injected_pid_ = 0;
        speed::send_set_speed(1.0);
    }

    void operator()(monitor::FocusEntered) {
        note_focus(true);
        if (state::auto_caps) win::set_caps_lock(true);
        request_refresh();
        if (state::TEXT_DEBUG) report_focus_entered();
    }

    void operator()(monitor::FocusLeft) {
        note_focus(false);
        const auto caps = turn_caps_off_outside();
        log_debug("[事件消费] 离开Velka | {}", caps.text);
        if (state::TEXT_DEBUG) show_toast("离开Velka", caps.text, caps.kind);
        handles_.context.radial->stop();
        start_temp_focus_poll(handles_.context.monitor, TEMP_POLL_DURATION);
    }

    void operator()(monitor::ForegroundInProcess event) {
        const auto title = os::window_title(event.hwnd);
        child_titles_[event.hwnd] = title;
        follow_order(title);
        if (const auto watcher = DXF_WATCHER.get()) (*watcher)->on_window_appeared(title);
        request_refresh();
        const auto classes = windows().window_classes_snapshot();
        log_trace("[事件消费] 子窗口刷新: 前台 {} '{}' → 主={} 大写={}",
                  os::handle_text(event.hwnd), title, classes.main.size(), classes.capslock.size());
    }

    void operator()(monitor::ChildDestroyed event) {
        const auto title = take_title(event.hwnd);
        state::log_verbose("[事件消费] 子窗口销毁: {} '{}'", os::handle_text(event.hwnd), title);
        if (const auto watcher = DXF_WATCHER.get()) (*watcher)->on_window_closed(title);
        if (!win::holds(windows().window_classes_snapshot().main, event.hwnd)) return;
        if (state::auto_caps) win::set_caps_lock(true);
        request_refresh();
    }

private:
    [[nodiscard]] win::WindowManager& windows() const { return *handles_.context.window_manager; }
    void request_refresh() const { handles_.refresh_requests.try_send({}); }

    void note_focus(bool inside) const {
        state::TARGET_FOCUSED = inside;
        state::LEFT_TARGET = !inside;
        handles_.context.action_context->forget_open_menu();
    }

    void report_focus_entered() const {
        const auto children = windows().window_classes_snapshot().main;
        const auto summary =
            fmt::format("大写={} | 子窗口={}个", state::auto_caps ? "开" : "关", children.size());
        log_line("[事件消费] 焦点进入Velka | {} | skip_turn_off_caps={}", summary,
                 state::skip_turn_off_caps.load());
        show_toast("焦点进入Velka", summary, ToastKind::Info);
        for (HWND child : children) {
            log_line("   └─ 子窗口 {} '{}'", os::handle_text(child), os::window_title(child));
        }
    }

    void follow_order(std::string_view foreground_title) const {
        const auto main_title =
            os::window_title(handles_.context.action_context->current_target_hwnd());
        if (const auto order = order_folder_name(main_title)) {
            if (const auto watcher = DXF_WATCHER.get()) (*watcher)->bind_dxf_order(*order);
        } else if (contains(foreground_title, "生成拆单数据")) {
            log_debug("[DXF] ⚠️ 主窗口标题解析订单失败: '{}'", main_title);
        }
    }

    std::string take_title(HWND window) {
        const auto cached = child_titles_.extract(window);
        return cached && !cached.mapped().empty() ? cached.mapped() : os::window_title(window);
    }

    ConsumerHandles handles_;
    // Of the windows that came to the front: once destroyed, they can no longer be asked.
    std::map<HWND, std::string> child_titles_;
    // The process for which the speed bridge was last started; 0 for none.
    DWORD injected_pid_ = 0;
};

}  // namespace

Result<> start_monitor_consumer(Receiver<monitor::MonitorEvent> events, ConsumerHandles handles) {
    const auto started = start_detached(
        "velka-monitor-consumer",
        [events = std::move(events), consumer = MonitorConsumer(std::move(handles))]() mutable {
            while (const auto event = events.receive()) {
                log_trace("[事件消费] ▶ 开始处理: {}", monitor::event_text(*event));
                run_guarded("monitor event", [&] { std::visit(consumer, *event); });
                log_trace("[事件消费] ◀ 处理完");
            }
        });
    if (!started) return fail("启动 monitor 消费者失败: {}", started.error().detail);
    return {};
}

bool bring_target_to_front(HWND window) {
    os::restore_if_minimized(window);
    return win::set_foreground_with_retry(window);
}

}  // namespace velka::runner
