#include "tests/rig/usage.hpp"

#include <psapi.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <algorithm>
#include <span>

#include "os/window_info.hpp"

namespace velka::rig {
namespace {

// Wine's GetProcessHandleCount always answers 0; its list of all handles is real.
int count_handles(DWORD process_id) {
    std::vector<std::uint64_t> buffer(64 * 1024);
    NtQuerySystemInformation(SystemHandleInformation, buffer.data(),
                             buffer.size() * sizeof(buffer[0]), nullptr);
    const auto* all = reinterpret_cast<SYSTEM_HANDLE_INFORMATION*>(buffer.data());
    return std::ranges::count(std::span(all->Handle, all->Count), process_id,
                              &SYSTEM_HANDLE_ENTRY::OwnerPid);
}

int count_threads(DWORD process_id) {
    const auto snapshot = os::own_handle(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    THREADENTRY32 entry{.dwSize = sizeof(entry)};
    int count = 0;
    for (BOOL more = Thread32First(snapshot.get(), &entry); more;
         more = Thread32Next(snapshot.get(), &entry)) {
        count += entry.th32OwnerProcessID == process_id ? 1 : 0;
    }
    return count;
}

double seconds(FILETIME time) {
    return static_cast<double>(std::uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime) / 1e7;
}

}  // namespace

Usage usage_of(const os::Process& process) {
    PROCESS_MEMORY_COUNTERS memory{};
    GetProcessMemoryInfo(process.handle.get(), &memory, sizeof(memory));
    FILETIME unused{};
    FILETIME kernel{};
    FILETIME user{};
    GetProcessTimes(process.handle.get(), &unused, &unused, &kernel, &user);
    return {.handles = count_handles(process.id),
            .threads = count_threads(process.id),
            .windows = static_cast<int>(
                std::ranges::count(os::top_level_windows(), process.id, os::window_process_id)),
            .megabytes = memory.WorkingSetSize / 1e6,
            .peak_megabytes = memory.PeakWorkingSetSize / 1e6,
            .cpu_seconds = seconds(kernel) + seconds(user)};
}

}  // namespace velka::rig
