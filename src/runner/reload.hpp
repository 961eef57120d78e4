#pragma once

#include <filesystem>
#include <memory>

#include "base/channel.hpp"
#include "base/shared.hpp"
#include "mouse/config.hpp"
#include "speed/refresh_worker.hpp"

namespace velka::actions {
class ActionContext;
}
namespace velka::hotkey {
struct HotkeyTables;
}
namespace velka::monitor {
class WindowMonitor;
}

namespace velka::runner {

class PollControl;

// What a reload updates.
struct ReloadHandles {
    std::filesystem::path config_dir;
    std::shared_ptr<actions::ActionContext> action_context;
    std::shared_ptr<hotkey::HotkeyTables> hotkey_tables;
    std::shared_ptr<Snapshot<mouse::MouseConfig>> mouse_config;
    std::shared_ptr<monitor::WindowMonitor> monitor;
    std::shared_ptr<speed::SpeedControl> speed;
    Sender<speed::RefreshRequest> refresh_requests;
    std::shared_ptr<PollControl> polls;
};

// Filled by the engine's start-up.
inline OnceSlot<ReloadHandles> RELOAD_HANDLES;

// Reads the configuration files again and updates the running engine in place, on the calling
// thread. A file that is broken leaves its part as it was. Before the engine is up it does nothing.
void request_config_reload();

}  // namespace velka::runner
