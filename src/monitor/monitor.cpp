#include "monitor/monitor.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "state/flags.hpp"
#include "win/window.hpp"

namespace velka::monitor {
namespace {

// The debounce is looked at only when this long has passed without a window event.
constexpr auto QUIET_WAIT = 30ms;
constexpr auto IDLE_WAIT = 200ms;
// A new window gets this long to receive its title.
constexpr auto CREATION_DELAY = 100ms;
constexpr std::size_t MOST_PENDING_CREATIONS = 256;
// winwatch applies a request on its own thread.
constexpr auto HOOK_SETTLE = 20ms;
constexpr int HOOK2_LOOKS = 25;
constexpr auto PAUSE_BEFORE_SEARCH = 200ms;
constexpr auto PAUSE_AFTER_FRONTING = 50ms;

bool is_main_window(const MonitorConfig& config, HWND window) {
    return config.matches_title(os::window_title(window)) &&
           is_target_class(os::window_class(window)) &&
           equals_ignore_case(win::process_image_name(os::window_process_id(window)),
                              TARGET_PROCESS_NAME);
}

HWND find_target_main_window(const MonitorConfig& config) {
    return os::find_top_level_window(
        [&](HWND window) { return IsWindowVisible(window) && is_main_window(config, window); });
}

}  // namespace

WindowMonitor::WindowMonitor(std::shared_ptr<win::WinWatch> watch, MonitorConfig config,
                             Sender<MonitorEvent> events)
    : watch_(std::move(watch)), config_(std::move(config)), events_(std::move(events)) {}

Result<std::shared_ptr<WindowMonitor>> WindowMonitor::start(const os::HeldFile& winwatch,
                                                            MonitorConfig config,
                                                            Sender<MonitorEvent> events) {
    const auto watch = win::WinWatch::start(winwatch);
    if (!watch) return fail(watch.error());
    std::shared_ptr<WindowMonitor> monitor(
        new WindowMonitor(*watch, std::move(config), std::move(events)));

    auto channel = make_channel<win::WindowEvent>();
    auto forwarder = win::start_win_event_thread(*watch, std::move(channel.sender), monitor->stop_);
    if (!forwarder) return fail(forwarder.error());
    monitor->win_event_thread_ = std::move(*forwarder);

    monitor->watch_->register_hook1_global();
    auto thread = start_thread(
        "velka-monitor",
        [self = monitor.get(), receiver = std::move(channel.receiver)] { self->run(receiver); });
    if (!thread) return fail("启动 monitor 线程失败: {}", thread.error().detail);
    monitor->monitor_thread_ = std::move(*thread);
    return monitor;
}

void WindowMonitor::set_config(MonitorConfig config) {
    config_.set(std::move(config));
    log_line("🔄 [monitor] MonitorConfig 已重载");
}

void WindowMonitor::set_window_manager(std::shared_ptr<const win::WindowManager> manager) {
    state_.lock()->window_manager = std::move(manager);
    log_line("✅ [monitor] WindowManager 已注入");
}

Result<> WindowMonitor::enable_hook2() {
    const std::lock_guard lock(changing_);
    if (state::HOOK2_ACTIVE) return {};
    if (!register_hook2()) return fail("Hook2 注册失败");
    log_line("[主窗口监控] 启用钩子2成功，事件热键管理已激活");
    return {};
}

void WindowMonitor::set_tracking_listener(std::function<void(bool by_events)> listener) {
    const std::lock_guard lock(changing_);
    tracking_listener_ = std::move(listener);
    if (state::EVENT_DRIVEN_HOTKEYS && bound_window() && !state::HOOK2_ACTIVE) {
        tracking_listener_(false);
    }
}

void WindowMonitor::disable_hook2() {
    const std::lock_guard lock(changing_);
    if (!state::HOOK2_ACTIVE) return;
    watch_->unregister_hook2();
    sleep_for(HOOK_SETTLE);
    state::HOOK2_ACTIVE = false;
    log_line("[主窗口监控] 钩子2已禁用");
}

bool WindowMonitor::rebind_to_foreground() {
    const std::lock_guard lock(changing_);
    HWND window = GetForegroundWindow();
    if (!window || window == bound_window() || !is_main_window(*config_.get(), window)) {
        return false;
    }

    const Target target{window, os::window_process_id(window)};
    watch_target(target);
    if (!state::HOOK2_ACTIVE) follow_foreground_events();
    win::set_foreground_if_window(window);
    sleep_for(PAUSE_AFTER_FRONTING);
    announce_binding(target);
    log_line("[主窗口监控] 重新绑定到: {} (pid={})", os::window_title(window), target.pid);
    return true;
}

void WindowMonitor::run(const Receiver<win::WindowEvent>& window_events) {
    if (HWND window = find_target_main_window(*config_.get())) {
        log_line("[主窗口监控] 启动时找到窗口: {}", os::window_title(window));
        bind_if_free(window);
    } else {
        log_line("[主窗口监控] 启动时未找到窗口，等待中...");
    }

    // One event that fails must not end the following of the target.
    while (!stop_.stopped() && !window_events.ended()) {
        run_guarded("velka-monitor", [&] { take_turn(window_events); });
    }
}

void WindowMonitor::take_turn(const Receiver<win::WindowEvent>& window_events) {
    const bool waiting =
        debounce_.pending() || !pending_creations_.empty() || state_.lock()->search_at.has_value();
    if (const auto event = window_events.receive_for(waiting ? QUIET_WAIT : IDLE_WAIT)) {
        handle_window_event(*event);
    } else {
        // A crash raises no event, and in event mode no poll may be running to notice it.
        const std::lock_guard lock(changing_);
        if (!release_if_dead()) settle_focus();
    }
    search_after_loss();
    examine_pending_creations();
}

void WindowMonitor::handle_window_event(const win::WindowEvent& event) {
    switch (event.kind) {
    case win::WinEventKind::ObjectCreate:
        if (!bound_window() && pending_creations_.size() < MOST_PENDING_CREATIONS) {
            pending_creations_.push_back({event.hwnd, Clock::now() + CREATION_DELAY});
        }
        break;
    case win::WinEventKind::ObjectDestroy:
        on_destroyed(event.hwnd);
        break;
    case win::WinEventKind::Foreground:
        on_foreground(event);
        break;
    default:
        break;
    }
}

void WindowMonitor::on_destroyed(HWND window) {
    const std::lock_guard lock(changing_);
    if (window && window == bound_window()) {
        log_line("[主窗口监控] 目标窗口已销毁，切回全局 Hook1");
        release_target();
        log_line("[主窗口监控] 目标已销毁，停用 Hook2 焦点监控");
        return;
    }

    events_.send(ChildDestroyed{window});
    const auto title = os::window_title(window);
    if (title == "修改板件属性") {
        debounce_.silence(Clock::now());
        state::log_debug("[主窗口监控] '修改板件属性' 销毁，进入 150ms 焦点静默期");
    } else {
        state::log_verbose("[主窗口监控] 普通子窗口销毁（非'修改板件属性'）: '{}'，不做特殊处理",
                           title);
    }
}

void WindowMonitor::examine_pending_creations() {
    const auto now = Clock::now();
    const auto young = std::ranges::find_if(
        pending_creations_, [&](const PendingCreation& creation) { return creation.due > now; });
    for (auto creation = pending_creations_.begin(); creation != young && !bound_window();
         ++creation) {
        if (!is_main_window(*config_.get(), creation->hwnd)) {
            reject_window_class(creation->hwnd);
            continue;
        }
        state::log_verbose("[主窗口监控] 尝试绑定: title='{}'", os::window_title(creation->hwnd));
        bind_if_free(creation->hwnd);
    }
    pending_creations_.erase(pending_creations_.begin(), young);
}

void WindowMonitor::search_after_loss() {
    {
        const auto state = state_.lock();
        if (!state->search_at || Clock::now() < *state->search_at) return;
        state->search_at.reset();
    }
    HWND window = find_target_main_window(*config_.get());
    if (!window) {
        log_line("[主窗口监控] 未找到其他Velka窗口，等待新建...");
        return;
    }
    log_line("[主窗口监控] 已切换到另一个Velka窗口: {} (hwnd={}, pid={})", os::window_title(window),
             os::handle_text(window), os::window_process_id(window));
    bind_if_free(window);
}

void WindowMonitor::reject_window_class(HWND window) {
    const auto rejection = reject_filter_.reject(os::window_class(window));
    if (!rejection) return;
    if (rejection->clear_first) watch_->clear_reject_classes();
    watch_->add_reject_class(rejection->name);
}

void WindowMonitor::bind_if_free(HWND window) {
    const std::lock_guard lock(changing_);
    const Target target{window, os::window_process_id(window)};
    if (bound_window() || target.pid == 0) return;
    watch_target(target);
    log_line("[主窗口监控] 事件驱动绑定窗口: {} (pid={})", os::window_title(window), target.pid);
    follow_foreground_events();
    announce_binding(target);
}

void WindowMonitor::watch_target(Target target) {
    {
        const auto state = state_.lock();
        state->target = target;
        state->focused = true;
        state->polled_foreground = target.hwnd;
        state->search_at.reset();
    }
    watch_->unregister_hook1();
    sleep_for(HOOK_SETTLE);
    watch_->register_hook1_process(target.pid);
}

void WindowMonitor::follow_foreground_events() {
    if (!state::EVENT_DRIVEN_HOTKEYS) return;
    if (register_hook2()) {
        log_line("[主窗口监控] 目标已绑定，自动启用 Hook2 焦点监控");
    } else {
        log_line("[主窗口监控] ⚠️ Hook2 注册失败，改为轮询跟踪焦点");
    }
}

// winwatch sets the hook on its own thread, so it is asked until the hook has taken. Under
// changing_.
bool WindowMonitor::register_hook2() {
    watch_->register_hook2();
    bool registered = false;
    for (int look = 0; look < HOOK2_LOOKS && !registered; ++look) {
        sleep_for(HOOK_SETTLE);
        registered = watch_->is_hook2_registered();
    }
    if (!registered) watch_->unregister_hook2();
    state::HOOK2_ACTIVE = registered;
    if (tracking_listener_) tracking_listener_(registered);
    return registered;
}

void WindowMonitor::announce_binding(Target target) {
    events_.send(TargetBound{target.hwnd, target.pid, os::window_title(target.hwnd)});
    events_.send(FocusEntered{});
}

bool WindowMonitor::release_if_dead() {
    HWND window = bound_window();
    if (!window || IsWindow(window)) return false;
    log_line("[主窗口监控] 轮询发现目标窗口已崩溃，重置状态并切回全局 Hook1");
    release_target();
    return true;
}

// Another main window may be open already, or may have been created before Hook1 is global again;
// so every loss is followed by a search.
void WindowMonitor::release_target() {
    {
        const auto state = state_.lock();
        state->target = {};
        state->focused = false;
    }
    events_.send(TargetLost{});
    events_.send(FocusLeft{});
    watch_->unregister_hook2();
    state::HOOK2_ACTIVE = false;
    watch_->unregister_hook1();
    sleep_for(HOOK_SETTLE);
    watch_->register_hook1_global();
    state_.lock()->search_at = Clock::now() + PAUSE_BEFORE_SEARCH;
}

}  // namespace velka::monitor
