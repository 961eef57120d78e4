#pragma once

#include <memory>

namespace velka::hotkey {
class HookManager;
}

namespace velka::runner {

// Starts the engine's threads and runs its main loop on the calling thread. Once per process; it
// returns only when the hotkey service has ended. A helper library or a hook that cannot be had
// ends the process with exit code 1. For the exit, see radial::cleanup_child_processes.
void run_engine();

// What the engine gives back once its main loop has ended: the hooks, with the thread that holds
// them, and the speed bridges. It says so in the log.
void shut_down_engine(std::unique_ptr<hotkey::HookManager> hooks);

}  // namespace velka::runner
