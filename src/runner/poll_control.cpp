#include "runner/poll_control.hpp"

#include <algorithm>

#include "monitor/monitor.hpp"
#include "speed/window_speed.hpp"
#include "state/flags.hpp"

namespace velka::runner {
namespace {

using Slices = std::chrono::duration<std::int64_t, std::ratio<1, 20>>;  // of 50 ms

constexpr auto PAUSE_AFTER_FAILURE = 1s;
constexpr auto TEMP_POLL_INTERVAL = 200ms;
constexpr auto TEMP_POLL_GRACE = 50ms;

// Set while velka-temp-focus-poll runs.
Locked<std::optional<Clock::time_point>> TEMP_FOCUS_POLL_DEADLINE;

void refresh_focus_guarded(monitor::WindowMonitor& monitor) {
    if (run_guarded("refresh_focus", [&] { monitor.refresh_focus(); })) return;
    print_error("⚠️ [hotkey-poll] refresh_focus 异常，1s 后继续");
    sleep_for(PAUSE_AFTER_FAILURE);
}

// Ends the temporary poll if `is_over` holds for its deadline. One lock covers the test and the
// ending, so that a request for more time is either seen here or starts a new thread.
bool end_temp_poll_if(const std::function<bool(Clock::time_point)>& is_over) {
    const auto deadline = TEMP_FOCUS_POLL_DEADLINE.lock();
    if (*deadline && !is_over(**deadline)) return false;
    deadline->reset();
    return true;
}

void temp_focus_poll_main(monitor::WindowMonitor& monitor) {
    int ticks = 0;
    bool early = false;
    while (!early) {
        if (Clock::now() >= TEMP_FOCUS_POLL_DEADLINE.get()) {
            sleep_for(TEMP_POLL_GRACE);
            if (end_temp_poll_if([](auto deadline) { return Clock::now() >= deadline; })) break;
        }
        sleep_for(TEMP_POLL_INTERVAL);
        ++ticks;
        refresh_focus_guarded(monitor);
        early = end_temp_poll_if([&](auto) { return monitor.is_target_focused(); });
    }
    log_line("[temp-focus-poll] 退出（{} tick, early={}）", ticks, early);
}

}  // namespace

Poll::Poll(std::string thread_name, std::function<void()> step)
    : thread_name_(std::move(thread_name)), step_(std::move(step)) {}

bool Poll::start(Millis interval) {
    *interval_ = std::max(std::chrono::ceil<Slices>(interval), Slices(1));
    const auto running = running_.lock();
    if (*running) return false;

    const StopFlag stop;
    const auto started = start_detached(thread_name_, [stop, wait = interval_, step = step_] {
        while (!stop.wait_for(wait->load())) step();
    });
    if (!started) {
        log_line("[启动] ❌ spawn {}: {}", thread_name_, started.error());
        return false;
    }
    *running = stop;
    return true;
}

bool Poll::stop() {
    const auto flag = running_.exchange(std::nullopt);
    if (flag) flag->stop();
    return flag.has_value();
}

PollControl::PollControl(std::shared_ptr<monitor::WindowMonitor> monitor,
                         std::shared_ptr<speed::SpeedControl> speed, Millis child_interval,
                         double hotkey_interval)
    : child_interval_(child_interval),
      hotkey_interval_(hotkey_interval),
      hotkey_poll_("velka-hotkey-poll",
                   [monitor = std::move(monitor)] { refresh_focus_guarded(*monitor); }),
      child_poll_("velka-child-poll",
                  [speed = std::move(speed), own = speed::WindowSpeedState()]() mutable {
                      if (!state::LEFT_TARGET) speed->refresh(own);
                  }) {}

void PollControl::start_hotkey_poll(double interval_seconds) {
    hotkey_interval_ = interval_seconds;
    if (hotkey_poll_.start(seconds_to_millis(interval_seconds))) {
        log_line("[启动] 热键轮询线程已启动（间隔={:.3f}s）", interval_seconds);
    }
}

void PollControl::start_child_poll() {
    if (child_poll_.start(child_interval_)) {
        log_line("[启动] 子窗口分类线程已启动（{}ms 刷新）", child_interval_.count());
    }
}

void PollControl::stop_polls() {
    if (hotkey_poll_.stop()) log_line("[启动] 热键轮询线程已停止");
    if (child_poll_.stop()) log_line("[启动] 子窗口分类线程已停止");
}

void PollControl::follow_focus(bool by_events) {
    if (by_events) {
        stop_polls();
    } else {
        start_hotkey_poll(hotkey_interval_);
        start_child_poll();
    }
}

void start_temp_focus_poll(std::shared_ptr<monitor::WindowMonitor> monitor,
                           std::chrono::seconds duration) {
    if (!state::HOOK2_ACTIVE) {
        state::log_verbose("[temp-focus-poll] 轮询模式，跳过临时轮询");
        return;
    }
    if (TEMP_FOCUS_POLL_DEADLINE.exchange(Clock::now() + duration)) {
        log_line("[temp-focus-poll] 已在运行，续命到 {}s", duration.count());
        return;
    }
    log_line("[temp-focus-poll] 启动线程（duration={}s）", duration.count());
    const auto started = start_detached("velka-temp-focus-poll", [monitor = std::move(monitor)] {
        temp_focus_poll_main(*monitor);
    });
    if (!started) {
        TEMP_FOCUS_POLL_DEADLINE.set(std::nullopt);
        log_line("[temp-focus-poll] ❌ spawn temp-focus-poll: {}", started.error());
    }
}

}  // namespace velka::runner
