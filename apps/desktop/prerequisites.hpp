#pragma once

// What must hold before the shell can run.
namespace velka::desktop {

// True when this process is not elevated and an elevated copy has been started in its place.
bool hand_over_to_elevated_copy();

// Installs the runtime when it is missing. False, after telling the operator, when that fails.
bool ensure_webview2_runtime();

}  // namespace velka::desktop
