#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "base/shared.hpp"
#include "base/thread.hpp"

namespace velka::monitor {
class WindowMonitor;
}
namespace velka::speed {
class SpeedControl;
}

namespace velka::runner {

// A thread that repeats one step at an interval, rounded up to whole 50 ms. Nobody waits for it.
class Poll {
public:
    Poll(std::string thread_name, std::function<void()> step);
    Poll(const Poll&) = delete;
    Poll& operator=(const Poll&) = delete;
    ~Poll() { stop(); }

    // True when this started the thread; a running one only takes the interval for its next cycle.
    bool start(Millis interval);
    // True when the thread was running.
    bool stop();

private:
    std::string thread_name_;
    std::function<void()> step_;
    std::shared_ptr<std::atomic<Millis>> interval_ = std::make_shared<std::atomic<Millis>>();
    Locked<std::optional<StopFlag>> running_;
};

// The two polls that follow the focus and the target's windows while window events do not.
class PollControl {
public:
    PollControl(std::shared_ptr<monitor::WindowMonitor> monitor,
                std::shared_ptr<speed::SpeedControl> speed, Millis child_interval,
                double hotkey_interval);

    // The interval is kept for a later follow_focus.
    void start_hotkey_poll(double interval_seconds);
    void start_child_poll();
    void stop_polls();
    // With window events the polls stop; without, both run, the hotkey poll at the last interval
    // given.
    void follow_focus(bool by_events);
    void set_hotkey_interval(double interval_seconds) { hotkey_interval_ = interval_seconds; }

    // As it was at start-up; a reload does not change it.
    [[nodiscard]] Millis child_interval() const { return child_interval_; }

private:
    Millis child_interval_;
    std::atomic<double> hotkey_interval_;
    Poll hotkey_poll_;
    Poll child_poll_;
};

// Window events miss a return to the target by way of most of its dialogs. So after the focus has
// left, this polls until it is back or the time is up; a further call gives it more time. While
// the polls follow the focus it does nothing.
void start_temp_focus_poll(std::shared_ptr<monitor::WindowMonitor> monitor,
                           std::chrono::seconds duration);

}  // namespace velka::runner
