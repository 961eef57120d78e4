#pragma once

#include <windows.h>

#include "base/result.hpp"

namespace velka::runner {

// Logs this process's memory, CPU share, handles and threads. It measures for about 400 ms.
void report_process_status();

// Empties the working set of a process that has grown to 500 MB; a smaller one is left alone.
Result<> trim_target_memory(DWORD process_id);

}  // namespace velka::runner
