#pragma once

// What must hold before the shell can run.
namespace velka::desktop {

// True when this process is not elevated and an elevated copy has been started in its place.
bool hand_over_to_elevated_copy();

// Elevated, says so in a line when the operator could change the program's folder, or a program
// or DLL in it, without elevation: whatever runs from there could then have been replaced.
void warn_of_a_changeable_program_folder();

// Installs the runtime when it is missing. False, after telling the operator, when that fails.
bool ensure_webview2_runtime();

}  // namespace velka::desktop
