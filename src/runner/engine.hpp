#pragma once

namespace velka::runner {

// Starts the engine's threads and runs its main loop on the calling thread. Once per process; it
// returns only when the hotkey service has ended. A helper library or a hook that cannot be had
// ends the process with exit code 1. For the exit, see radial::cleanup_child_processes.
void run_engine();

}  // namespace velka::runner
