#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "os/process.hpp"

namespace velka::rig {

// What a running process holds. Under Wine the memory is its resident set.
struct Usage {
    int handles = 0;
    int threads = 0;
    int windows = 0;
    double megabytes = 0;
    double peak_megabytes = 0;
    double cpu_seconds = 0;
};

Usage usage_of(const os::Process& process);

// The handles that a running process holds, by their kind and what they lead to, such as
// "Event", "File \\Device\\...", "Process Panelorix.exe" or "Thread of Velkadial.exe (ended)".
std::map<std::string, std::vector<std::uint64_t>> handles_by_kind(const os::Process& process);

// The thread of a running process that bears `name`, suspended, as a long wait there holds it; to
// be resumed by whoever holds it. Null when the process has no such thread or it cannot be
// suspended.
os::Handle suspend_thread(DWORD process_id, std::string_view name);

}  // namespace velka::rig
