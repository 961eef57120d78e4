#include "tests/rig/usage.hpp"

#include <psapi.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <algorithm>
#include <iterator>
#include <span>

#include <fmt/format.h>

#include "base/text.hpp"
#include "os/library.hpp"
#include "os/window_info.hpp"

namespace velka::rig {
namespace {

// Wine's GetProcessHandleCount always answers 0; its list of all handles is real.
std::vector<SYSTEM_HANDLE_ENTRY> handles_of(DWORD process_id) {
    std::vector<std::uint64_t> buffer(64 * 1024);
    NtQuerySystemInformation(SystemHandleInformation, buffer.data(),
                             buffer.size() * sizeof(buffer[0]), nullptr);
    const auto* all = reinterpret_cast<SYSTEM_HANDLE_INFORMATION*>(buffer.data());
    std::vector<SYSTEM_HANDLE_ENTRY> found;
    std::ranges::copy_if(std::span(all->Handle, all->Count), std::back_inserter(found),
                         [&](const auto& entry) { return entry.OwnerPid == process_id; });
    return found;
}

std::string object_text(HANDLE object, OBJECT_INFORMATION_CLASS what) {
    std::vector<std::uint64_t> buffer(1024);
    if (NtQueryObject(object, what, buffer.data(), buffer.size() * sizeof(buffer[0]), nullptr) !=
        0) {
        return {};
    }
    // Both answers begin with the text.
    const auto& text = *reinterpret_cast<const UNICODE_STRING*>(buffer.data());
    return to_utf8(std::wstring_view(text.Buffer, text.Length / sizeof(wchar_t)));
}

std::string program_of(HANDLE process) {
    std::wstring path(MAX_PATH, L'\0');
    DWORD size = path.size();
    if (!QueryFullProcessImageNameW(process, 0, path.data(), &size)) return "?";
    path.resize(size);
    return to_utf8(path.substr(path.find_last_of(L'\\') + 1));
}

// What a handle of the process leads to, as handle_kinds names it.
std::string kind_of(HANDLE process, const SYSTEM_HANDLE_ENTRY& entry) {
    HANDLE copy = nullptr;
    if (!DuplicateHandle(process, reinterpret_cast<HANDLE>(std::uintptr_t{entry.HandleValue}),
                         GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        return fmt::format("(type {}, not to be copied)", entry.ObjectType);
    }
    const auto owned = os::own_handle(copy);
    const auto kind = object_text(copy, ObjectTypeInformation);
    const auto ended = [&] { return os::is_signalled(copy) ? " (ended)" : ""; };
    if (kind == "Process") return fmt::format("Process {}{}", program_of(copy), ended());
    if (kind == "Thread") {
        if (GetProcessIdOfThread(copy) == entry.OwnerPid) return fmt::format("Thread{}", ended());
        const auto owner = os::own_handle(
            OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, GetProcessIdOfThread(copy)));
        return fmt::format("Thread of {}{}", owner ? program_of(owner.get()) : "?", ended());
    }
    if (kind.empty()) return fmt::format("(type {})", entry.ObjectType);
    if (auto name = object_text(copy, ObjectNameInformation); !name.empty()) {
        return fmt::format("{} {}", kind, name);
    }
    if (kind != "File") return kind;
    switch (GetFileType(copy)) {
    case FILE_TYPE_PIPE:
        return "File (a pipe)";
    case FILE_TYPE_CHAR:
        return "File (a device)";
    case FILE_TYPE_DISK:
        return "File (on a disk)";
    default:
        return "File";
    }
}

std::vector<DWORD> thread_ids(DWORD process_id) {
    const auto snapshot = os::own_handle(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    THREADENTRY32 entry{.dwSize = sizeof(entry)};
    std::vector<DWORD> ids;
    for (BOOL more = Thread32First(snapshot.get(), &entry); more;
         more = Thread32Next(snapshot.get(), &entry)) {
        if (entry.th32OwnerProcessID == process_id) ids.push_back(entry.th32ThreadID);
    }
    return ids;
}

int count_threads(DWORD process_id) {
    return static_cast<int>(thread_ids(process_id).size());
}

// Looked up by name, as the first releases of Windows 10 lack the call.
std::string thread_name(HANDLE thread) {
    using Describe = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    static const auto library = os::Library::load_system("kernelbase.dll");
    const auto describe = library ? library->find<Describe>("GetThreadDescription") : nullptr;
    PWSTR text = nullptr;
    if (describe == nullptr || FAILED(describe(thread, &text))) return {};
    const os::Owned<PWSTR, LocalFree> owner(text);
    return to_utf8(text);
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
    return {.handles = static_cast<int>(handles_of(process.id).size()),
            .threads = count_threads(process.id),
            .windows = static_cast<int>(
                std::ranges::count(os::top_level_windows(), process.id, os::window_process_id)),
            .megabytes = memory.WorkingSetSize / 1e6,
            .peak_megabytes = memory.PeakWorkingSetSize / 1e6,
            .cpu_seconds = seconds(kernel) + seconds(user)};
}

os::Handle suspend_thread(DWORD process_id, std::string_view name) {
    for (const DWORD id : thread_ids(process_id)) {
        os::Handle thread(
            OpenThread(THREAD_SUSPEND_RESUME | THREAD_QUERY_LIMITED_INFORMATION, FALSE, id));
        if (!thread || thread_name(thread.get()) != name) continue;
        if (SuspendThread(thread.get()) == static_cast<DWORD>(-1)) return {};
        return thread;
    }
    return {};
}

std::map<std::string, std::vector<std::uint64_t>> handles_by_kind(const os::Process& process) {
    std::map<std::string, std::vector<std::uint64_t>> kinds;
    for (const auto& entry : handles_of(process.id)) {
        kinds[kind_of(process.handle.get(), entry)].push_back(entry.HandleValue);
    }
    return kinds;
}

}  // namespace velka::rig
