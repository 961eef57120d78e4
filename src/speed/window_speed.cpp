#include "speed/window_speed.hpp"

#include <cmath>

#include "speed/bridge_client.hpp"
#include "state/flags.hpp"
#include "win/window_manager.hpp"

namespace velka::speed {
namespace {

bool same_factor(double left, double right) {
    constexpr double TOLERANCE = 0.001;
    return std::abs(left - right) <= TOLERANCE;
}

std::optional<SpeedWindow> find_speed_window(const win::WindowList& windows,
                                             const win::Keywords& keywords) {
    for (HWND window : windows) {
        auto title = os::window_title(window);
        if (win::title_matches(title, keywords)) return SpeedWindow{window, std::move(title)};
    }
    return std::nullopt;
}

}  // namespace

std::optional<double> WindowSpeedState::update(std::optional<SpeedWindow> match,
                                               double window_factor) {
    const double wanted = match ? window_factor : state::USER_SPEED_FACTOR.load();
    const double factor = state::SPEED_ENABLED ? wanted : 1.0;
    if (last_factor_ && same_factor(factor, *last_factor_)) return std::nullopt;

    if (const auto& window = match ? match : speed_window_) {
        state::log_debug("[生命周期] 窗口{}: {} ({}) → {:.2f}x", match ? "出现" : "消失",
                         window->title, os::handle_text(window->hwnd), factor);
    } else {
        state::log_debug("[生命周期] 速度变化 → {:.2f}x", factor);
    }
    speed_window_ = std::move(match);
    last_factor_ = factor;
    return factor;
}

SpeedControl::SpeedControl(std::shared_ptr<win::WindowManager> windows,
                           win::SpeedWindowConfig config)
    : windows_(std::move(windows)), config_(std::move(config)) {}

void SpeedControl::refresh(WindowSpeedState& state) {
    windows_->classify_windows();
    const auto config = config_.get();
    auto match = find_speed_window(windows_->window_classes_snapshot().main, config->titles);
    state.catch_up(forgotten_);
    if (const auto factor = state.update(std::move(match), config->factor)) {
        send_set_speed(*factor);
    }
}

bool SpeedControl::update_config(const win::SpeedWindowConfig& config) {
    const auto old = config_.get();
    if (old->titles == config.titles && same_factor(old->factor, config.factor)) return false;
    config_.set(config);
    return true;
}

}  // namespace velka::speed
