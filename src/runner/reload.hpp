#pragma once

namespace velka::runner {

// Reads the configuration files again and updates the running engine in place, on the calling
// thread. A file that is broken leaves its part as it was. Before the engine is up it does nothing.
void request_config_reload();

}  // namespace velka::runner
