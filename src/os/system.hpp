#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

// What the process asks of its surroundings.
namespace velka::os {

// Nothing when the variable is not set; an empty value is a value.
std::optional<std::string> environment_variable(std::string_view name);
// Takes out of this process's environment and the C library's copy of it, and so out of what it
// starts, every variable whose name begins with `prefix`, in whatever case.
void remove_environment_variables(std::wstring_view prefix);
// Replaces each %NAME% whose variable is set.
std::string expand_environment(std::string_view text);

// The running program's file, or that of a loaded DLL.
std::filesystem::path module_path(HMODULE module = nullptr);
// The running program's file by its final path (see final_path), taken at the first call from
// the image that runs rather than from the path it was started by, and held open (HeldFile) for
// the program's life. Elevated, a program whose file cannot be had so ends there, with a line.
std::filesystem::path program_path();
// That file's handle; none where it could not be held, unelevated.
HANDLE program_handle();
// The folder of program_path.
std::filesystem::path program_folder();
// First thing in a program: every DLL that Windows or a library loads by its name from now on
// comes only from the program's own folder and the system's, never from the working folder or
// PATH, which whoever started it chose.
void search_dlls_only_in_own_and_system_folders();
// The same, and first thing in a program that may run elevated: it works in its own folder, not
// in the one that it was started in, and, elevated, drops the variables that would steer what it
// or what it starts loads (WEBVIEW2_..., QT_...), which any program of the operator's may set for
// the next start.
void take_nothing_from_where_it_was_started();
// The full path of one of Windows' own programs, so that no namesake is started instead.
std::filesystem::path system_program(std::string_view file_name);
// Whether the path names a file on a drive of this machine, not on the network or a device:
// opening one of "\\host\share" or of a mapped drive connects to a host that its writer chose.
// A relative path counts as the working folder makes it.
bool lies_on_local_drive(const std::filesystem::path& path);
// The temporary folder that TMP or TEMP names, chosen at the first call and held for the
// program's life (see HeldTop). Elevated, one that the operator could not write, or that could not
// be judged, is not taken, and a private folder made for this start stands in for it; where none
// can be made, there is no temporary folder.
Result<std::filesystem::path> temp_folder();

// Whether the process runs with the operator's full rights, as after a yes to the elevation prompt.
bool is_elevated();

// A REG_SZ value, as stored. `key` is read in the 64-bit view. A value longer than `longest_bytes`,
// its terminating NUL included, counts as missing.
std::optional<std::string> registry_text(HKEY root, std::string_view key, std::string_view value,
                                         DWORD longest_bytes = 32768 * sizeof(wchar_t));

// Ends the process without running the destructors of statics that other threads still use, and
// while no thread is ending.
[[noreturn]] void exit_process(int code);

}  // namespace velka::os
