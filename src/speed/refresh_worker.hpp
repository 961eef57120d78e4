#pragma once

#include <memory>

#include "base/channel.hpp"
#include "base/result.hpp"

namespace velka::speed {

class SpeedControl;

struct RefreshRequest {};

// Starts velka-child-refresh, which runs SpeedControl::refresh on request until every sender is
// gone. The channel holds one request: offer with try_send, and a burst costs one refresh.
Result<Sender<RefreshRequest>> start_refresh_worker(std::shared_ptr<SpeedControl> control);

}  // namespace velka::speed
