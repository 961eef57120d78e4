#pragma once

#include <memory>

#include "base/channel.hpp"
#include "monitor/monitor_event.hpp"
#include "runner/handlers/context.hpp"
#include "speed/refresh_worker.hpp"

namespace velka::runner {

struct ConsumerHandles {
    HotkeyContext context;
    std::shared_ptr<speed::SpeedControl> speed;
    Sender<speed::RefreshRequest> refresh_requests;
};

// Starts velka-monitor-consumer, which keeps the rest of the program in step with the monitor's
// events, one at a time: the bound target, the focus flags, Caps Lock, speed and the ring menu.
Result<> start_monitor_consumer(Receiver<monitor::MonitorEvent> events, ConsumerHandles handles);

// Restores the target's main window if it is minimised; true when it is then in front.
bool bring_target_to_front(HWND window);

}  // namespace velka::runner
