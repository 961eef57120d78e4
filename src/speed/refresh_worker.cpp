#include "speed/refresh_worker.hpp"

#include "base/thread.hpp"
#include "speed/window_speed.hpp"

namespace velka::speed {

Result<Sender<RefreshRequest>> start_refresh_worker(std::shared_ptr<SpeedControl> control) {
    auto channel = make_channel<RefreshRequest>(1);
    const auto started =
        start_detached("velka-child-refresh",
                       [control = std::move(control), requests = std::move(channel.receiver)] {
                           WindowSpeedState speed;
                           while (requests.receive()) control->refresh(speed);
                       });
    if (!started) return fail("spawn child-refresh worker: {}", started.error().detail);
    return std::move(channel.sender);
}

}  // namespace velka::speed
