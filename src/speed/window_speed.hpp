#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>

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

// Chooses the target's speed, and remembers it so that only a change reaches the bridges.
class WindowSpeedState {
public:
    // The factor to send, if any: 1 while speed is off, `window_factor` while a speed window is
    // open, else the operator's own.
    std::optional<double> update(std::optional<SpeedWindow> match, double window_factor);
    // The next update sends its factor, whatever it is.
    void forget_factor() { last_factor_.reset(); }

private:
    std::optional<SpeedWindow> speed_window_;
    std::optional<double> last_factor_ = 1.0;
};

// Keeps the target's speed in step with its windows. Any thread may call anything.
class SpeedControl {
public:
    SpeedControl(std::shared_ptr<win::WindowManager> windows, win::SpeedWindowConfig config);

    // Sorts the target's windows afresh and sends the factor that they call for.
    void refresh();
    // A new bridge or target knows nothing of the factor that was sent before.
    void forget_factor() { state_.lock()->forget_factor(); }

    [[nodiscard]] std::shared_ptr<const win::SpeedWindowConfig> config() const {
        return config_.get();
    }
    // False when it does not differ from the one in force, which then stays.
    bool update_config(const win::SpeedWindowConfig& config);

private:
    std::shared_ptr<win::WindowManager> windows_;
    Snapshot<win::SpeedWindowConfig> config_;
    Locked<WindowSpeedState> state_;
};

}  // namespace velka::speed
