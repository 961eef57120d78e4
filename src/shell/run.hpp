#pragma once

namespace velka::shell {

// Sets the shell up, starts the engine and serves the windows and the tray. Closing windows ends
// nothing: the process ends with 0 by the tray's quit item, or with 101 when the set-up fails.
[[noreturn]] void run();

}  // namespace velka::shell
