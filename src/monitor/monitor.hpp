#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/channel.hpp"
#include "base/shared.hpp"
#include "base/thread.hpp"
#include "monitor/class_reject_filter.hpp"
#include "monitor/focus_debounce.hpp"
#include "monitor/monitor_config.hpp"
#include "monitor/monitor_event.hpp"
#include "win/winwatch.hpp"

namespace velka::win {
class WindowManager;
}

namespace velka::monitor {

// Finds and binds the target's main window, notices when it goes, and decides whether the focus is
// inside the target. It tells of each change with a MonitorEvent. Any thread may call anything.
class WindowMonitor {
public:
    // Loads winwatch and starts velka-win-event and velka-monitor, which end with the monitor.
    static Result<std::shared_ptr<WindowMonitor>> start(const os::HeldFile& winwatch,
                                                        MonitorConfig config,
                                                        Sender<MonitorEvent> events);
    WindowMonitor(const WindowMonitor&) = delete;
    WindowMonitor& operator=(const WindowMonitor&) = delete;
    ~WindowMonitor() { stop_.stop(); }

    // Null while no target is bound.
    [[nodiscard]] HWND bound_window() const { return state_.lock()->target.hwnd; }
    [[nodiscard]] bool is_target_focused() const { return state_.lock()->focused; }

    // One step of following the focus by polling.
    void refresh_focus();

    // Binds the foreground window in place of the bound one, and logs that. False when it is no
    // main window of the target, or the bound one already.
    bool rebind_to_foreground();

    // Decides later bindings; a bound window stays bound.
    void set_config(MonitorConfig config);
    // From then on its stable windows also bring the focus back into the target.
    void set_window_manager(std::shared_ptr<const win::WindowManager> manager);

    // Hook2 reports changes of the foreground, in place of polling. Both keep HOOK2_ACTIVE.
    Result<> enable_hook2();
    void disable_hook2();
    // Told after each try to follow the foreground by events, whether at a binding or through
    // enable_hook2: true when Hook2 took, so that the polls may stop; false when only polling can
    // follow the focus. Told at once when a binding before now found Hook2 missing.
    void set_tracking_listener(std::function<void(bool by_events)> listener);

private:
    struct Target {
        HWND hwnd = nullptr;
        DWORD pid = 0;
    };
    struct State {
        Target target;
        bool focused = false;
        HWND polled_foreground = nullptr;
        // After a loss: when to look for another main window.
        std::optional<Clock::time_point> search_at;
        std::shared_ptr<const win::WindowManager> window_manager;
    };
    struct PendingCreation {
        HWND hwnd = nullptr;
        Clock::time_point due;
    };

    WindowMonitor(std::shared_ptr<win::WinWatch> watch, MonitorConfig config,
                  Sender<MonitorEvent> events);

    // Binding, in monitor.cpp.
    void run(const Receiver<win::WindowEvent>& window_events);
    void take_turn(const Receiver<win::WindowEvent>& window_events);
    void handle_window_event(const win::WindowEvent& event);
    void on_destroyed(HWND window);
    void examine_pending_creations();
    void search_after_loss();
    void reject_window_class(HWND window);
    void bind_if_free(HWND window);
    void watch_target(Target target);
    void follow_foreground_events();
    bool register_hook2();
    void announce_binding(Target target);
    bool release_if_dead();
    void release_target();

    // Focus, in focus.cpp.
    void on_foreground(const win::WindowEvent& event);
    void on_foreground_while_focused(const win::WindowEvent& event, const std::string& class_name);
    void on_foreground_while_outside(HWND window);
    void settle_focus();
    void set_focused(bool focused);

    std::shared_ptr<win::WinWatch> watch_;
    Snapshot<MonitorConfig> config_;
    Sender<MonitorEvent> events_;
    Locked<State> state_;
    // Held over a whole change of binding or focus, so that events leave in the order of the
    // changes. Readers need only state_, which is never held across a pause.
    Signal::Mutex changing_;
    // Under changing_.
    std::function<void(bool by_events)> tracking_listener_;

    // These three belong to velka-monitor alone.
    std::vector<PendingCreation> pending_creations_;
    FocusDebounce debounce_;
    ClassRejectFilter reject_filter_;

    StopFlag stop_;
    std::jthread win_event_thread_;
    std::jthread monitor_thread_;
};

}  // namespace velka::monitor
