#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/shared.hpp"
#include "win/window_config.hpp"

namespace velka::win {
class WindowManager;
}

namespace velka::speed {

struct SpeedWindow {
    HWND hwnd = nullptr;
    std::string title;
};

// Chooses the target's speed, and remembers it so that only a change reaches the bridges. Each
// thread that sends factors keeps one of its own.
class WindowSpeedState {
public:
    // The factor to send, if any: 1 while speed is off, `window_factor` while a speed window is
    // open, else the operator's own.
    std::optional<double> update(std::optional<SpeedWindow> match, double window_factor);
    // The next update sends its factor, whatever it is.
    void forget_factor() { last_factor_.reset(); }
    // Forgets the factor when `forgotten` tells of a forgetting that this state has not seen yet.
    void catch_up(std::uint64_t forgotten) {
        if (std::exchange(forgotten_, forgotten) != forgotten) forget_factor();
    }

private:
    std::optional<SpeedWindow> speed_window_;
    std::optional<double> last_factor_ = 1.0;
    std::uint64_t forgotten_ = 0;
};

// Keeps the target's speed in step with its windows. Any thread may call anything.
class SpeedControl {
public:
    SpeedControl(std::shared_ptr<win::WindowManager> windows, win::SpeedWindowConfig config);

    // Sorts the target's windows afresh and sends the factor that they call for, unless `state`,
    // the caller's own, sent it last.
    void refresh(WindowSpeedState& state);
    // A new bridge or target knows nothing of the factor that was sent before: every state sends
    // its next factor.
    void forget_factor() { ++forgotten_; }

    [[nodiscard]] std::shared_ptr<const win::SpeedWindowConfig> config() const {
        return config_.get();
    }
    // False when it does not differ from the one in force, which then stays.
    bool update_config(const win::SpeedWindowConfig& config);

private:
    std::shared_ptr<win::WindowManager> windows_;
    Snapshot<win::SpeedWindowConfig> config_;
    std::atomic<std::uint64_t> forgotten_ = 0;
};

}  // namespace velka::speed
