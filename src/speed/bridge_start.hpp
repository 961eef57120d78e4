#pragma once

#include "speed/bridge_client.hpp"

namespace velka::speed {

struct Injection {
    bool enabled = false;
    Bitness bitness = Bitness::Bits64;
};

// Restarts the bridge that fits the target and has it take hold of that process. It pauses and may
// show a message box, so it belongs on a thread of its own. `previous_id` is only logged.
Injection start_speed_bridge(DWORD process_id, DWORD previous_id);

}  // namespace velka::speed
