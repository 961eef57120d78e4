#include "runner/diagnostics.hpp"

#include <psapi.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <algorithm>
#include <span>
#include <tuple>
#include <vector>

#include "base/log.hpp"
#include "base/text.hpp"
#include "os/handle.hpp"
#include "os/library.hpp"
#include "os/system.hpp"

namespace velka::runner {
namespace {

constexpr int SAMPLE_COUNT = 3;
constexpr auto SAMPLE_LENGTH = 100ms;
constexpr auto PAUSE_BETWEEN_SAMPLES = 50ms;
constexpr std::size_t MOST_THREADS_SHOWN = 100;
constexpr int RULE_WIDTH = 39;
constexpr double TRIM_THRESHOLD_MB = 500;

struct Memory {
    double current_mb = 0;
    double peak_mb = 0;
};

struct Usage {
    Memory memory;
    double cpu_percent = 0;
};

struct ModuleRange {
    std::string name;
    std::uintptr_t base = 0;
    std::uintptr_t end = 0;
};

struct ThreadRecord {
    std::string module = "?";
    bool in_main_module = false;
    std::string name;
    std::uintptr_t start_address = 0;
    DWORD tid = 0;
    LONG base_priority = 0;
};

Memory memory_of(HANDLE process) {
    constexpr double MB = 1024.0 * 1024.0;
    PROCESS_MEMORY_COUNTERS counters{};
    GetProcessMemoryInfo(process, &counters, sizeof counters);
    return {static_cast<double>(counters.WorkingSetSize) / MB,
            static_cast<double>(counters.PeakWorkingSetSize) / MB};
}

double ticks(FILETIME time) {
    return static_cast<double>((ULONGLONG{time.dwHighDateTime} << 32U) | time.dwLowDateTime);
}

// The time spent by this process, and by the whole system.
std::pair<double, double> cpu_times() {
    FILETIME ignored{};
    FILETIME kernel{};
    FILETIME user{};
    GetProcessTimes(GetCurrentProcess(), &ignored, &ignored, &kernel, &user);
    const double own = ticks(kernel) + ticks(user);
    GetSystemTimes(&ignored, &kernel, &user);
    return {own, ticks(kernel) + ticks(user)};
}

Usage measure_usage() {
    Usage usage;
    for (int sample = 0; sample < SAMPLE_COUNT; ++sample) {
        if (sample > 0) sleep_for(PAUSE_BETWEEN_SAMPLES);
        const auto memory = memory_of(GetCurrentProcess());
        usage.memory.current_mb += memory.current_mb / SAMPLE_COUNT;
        usage.memory.peak_mb = std::max(usage.memory.peak_mb, memory.peak_mb);

        const auto [own_before, all_before] = cpu_times();
        sleep_for(SAMPLE_LENGTH);
        const auto [own, all] = cpu_times();
        if (all > all_before) {
            usage.cpu_percent += 100 * (own - own_before) / (all - all_before) / SAMPLE_COUNT;
        }
    }
    return usage;
}

std::vector<ModuleRange> own_modules() {
    const auto snapshot =
        os::own_handle(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, 0));
    std::vector<ModuleRange> modules;
    MODULEENTRY32W entry{.dwSize = sizeof entry};
    for (BOOL more = Module32FirstW(snapshot.get(), &entry); more;
         more = Module32NextW(snapshot.get(), &entry)) {
        const auto base = reinterpret_cast<std::uintptr_t>(entry.modBaseAddr);
        modules.push_back({to_utf8(entry.szModule), base, base + entry.modBaseSize});
    }
    return modules;
}

// Looked up by name: the first releases of Windows 10 lack the call.
std::string thread_description(HANDLE thread) {
    static const auto library = os::Library::load_system("kernelbase.dll");
    using Function = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    const auto describe = library ? library->find<Function>("GetThreadDescription") : nullptr;
    PWSTR text = nullptr;
    if (!describe || FAILED(describe(thread, &text))) return {};
    const os::Owned<PWSTR, LocalFree> owner(text);
    return to_utf8(text);
}

ThreadRecord inspect_thread(const THREADENTRY32& entry, const std::vector<ModuleRange>& modules) {
    ThreadRecord record{.tid = entry.th32ThreadID, .base_priority = entry.tpBasePri};
    os::Handle thread(OpenThread(THREAD_QUERY_INFORMATION, FALSE, record.tid));
    if (thread) {
        NtQueryInformationThread(thread.get(), ThreadQuerySetWin32StartAddress,
                                 &record.start_address, sizeof record.start_address, nullptr);
    } else {
        thread.reset(OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, record.tid));
    }
    if (thread) record.name = thread_description(thread.get());
    if (record.start_address == 0) return record;

    const auto home = std::ranges::find_if(modules, [&](const ModuleRange& module) {
        return module.base <= record.start_address && record.start_address < module.end;
    });
    record.module = home == modules.end() ? "<unknown>" : home->name;
    record.in_main_module =
        equals_ignore_case(record.module, path_text(os::module_path().filename()));
    return record;
}

// Those of the main module first, then grouped by module.
std::vector<ThreadRecord> own_threads() {
    const auto modules = own_modules();
    const auto snapshot = os::own_handle(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    std::vector<ThreadRecord> threads;
    THREADENTRY32 entry{.dwSize = sizeof entry};
    for (BOOL more = Thread32First(snapshot.get(), &entry); more;
         more = Thread32Next(snapshot.get(), &entry)) {
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) {
            threads.push_back(inspect_thread(entry, modules));
        }
    }
    std::ranges::sort(threads, {}, [](const ThreadRecord& thread) {
        return std::tuple(!thread.in_main_module, std::string_view(thread.module), thread.tid);
    });
    return threads;
}

void log_rule(std::string_view stroke) {
    log_line("{}", replace_all(std::string(RULE_WIDTH, ' '), " ", stroke));
}

void log_threads(std::span<const ThreadRecord> threads) {
    const auto shown = threads.first(std::min(threads.size(), MOST_THREADS_SHOWN));
    std::string_view group;
    for (const auto& thread : shown) {
        if (std::exchange(group, thread.module) != thread.module) {
            log_line("  [{}]{} ({})", group, thread.in_main_module ? " ★" : "",
                     std::ranges::count(shown, thread.module, &ThreadRecord::module));
        }
        log_line("    TID={:<6} pri={:<3} start=0x{:016x}{}", thread.tid, thread.base_priority,
                 thread.start_address, thread.name.empty() ? "" : "  name=" + thread.name);
    }
    if (threads.size() > shown.size()) {
        log_line("  ... 另有 {} 个线程未显示", threads.size() - shown.size());
    }
}

// The system's message, then the error as an HRESULT: "拒绝访问。 (0x80070005)".
std::string hresult_text(DWORD code) {
    const auto text = os::error_text(code);
    return fmt::format("{} (0x{:08X})", text.substr(0, text.rfind(" (")),
                       static_cast<DWORD>(HRESULT_FROM_WIN32(code)));
}

}  // namespace

void report_process_status() {
    const auto usage = measure_usage();
    DWORD handle_count = 0;
    GetProcessHandleCount(GetCurrentProcess(), &handle_count);
    const auto threads = own_threads();

    log_rule("═");
    log_line("📊 当前进程状态 (PID={})", GetCurrentProcessId());
    log_line("  （{} 次采样平均）", SAMPLE_COUNT);
    log_line("  线程总数  : {}", threads.size());
    log_line("  RSS 内存  : {:.1f} MB", usage.memory.current_mb);
    log_line("  峰值内存  : {:.1f} MB", usage.memory.peak_mb);
    log_line("  CPU 占用  : {:.1f}%", usage.cpu_percent);
    log_line("  句柄数    : {}", handle_count);
    log_rule("─");
    log_line("🧵 线程明细（★ = 主模块，按模块分组）");
    log_threads(threads);
    log_rule("═");
}

Result<> trim_target_memory(DWORD process_id) {
    if (process_id == 0) return fail("目标 PID 无效");
    const os::Handle process(
        OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_SET_QUOTA, FALSE, process_id));
    if (!process) return fail("OpenProcess 失败: {}", hresult_text(GetLastError()));

    const double size = memory_of(process.get()).current_mb;
    if (size < TRIM_THRESHOLD_MB) {
        log_line("[内存优化] 目标进程 RSS={:.1f}MB < 500MB，跳过", size);
        return {};
    }
    if (!EmptyWorkingSet(process.get())) return fail("EmptyWorkingSet 失败");
    log_line("[内存优化] 目标进程 (pid={}) 已优化，优化前 RSS={:.1f}MB", process_id, size);
    return {};
}

}  // namespace velka::runner
