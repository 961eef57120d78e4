#include "os/window_info.hpp"

#include <tlhelp32.h>

#include <array>

#include "base/text.hpp"
#include "os/handle.hpp"

namespace velka::os {

std::string window_title(HWND window) {
    // GetWindowText would wait for the thread of one of our own windows, which may be busy.
    std::array<wchar_t, 1024> title;
    const int length = InternalGetWindowText(window, title.data(), title.size());
    return to_utf8(std::wstring_view(title.data(), length));
}

std::string window_class(HWND window) {
    std::array<wchar_t, 257> name;
    const int length = GetClassNameW(window, name.data(), name.size());
    return to_utf8(std::wstring_view(name.data(), length));
}

DWORD window_process_id(HWND window) {
    DWORD id = 0;
    GetWindowThreadProcessId(window, &id);
    return id;
}

bool belongs_to_this_program(HWND window) {
    HWND top_level = GetAncestor(window, GA_ROOT);
    if (top_level == nullptr) return false;
    return window_process_id(top_level) == GetCurrentProcessId() ||
           owned_by_this_program(top_level);
}

// Any program may give its windows an owner, and make the chain as long as it likes.
bool owned_by_this_program(HWND top_level) {
    constexpr int MOST_OWNERS = 16;
    HWND owner = top_level;
    for (int step = 0; step < MOST_OWNERS; ++step) {
        owner = GetAncestor(GetWindow(owner, GW_OWNER), GA_ROOT);
        if (owner == nullptr) return false;
        if (window_process_id(owner) == GetCurrentProcessId()) return true;
    }
    return false;
}

std::optional<RECT> window_rect(HWND window) {
    RECT rect{};
    if (!GetWindowRect(window, &rect)) return std::nullopt;
    return rect;
}

std::vector<HWND> top_level_windows() {
    std::vector<HWND> windows;
    EnumWindows(
        [](HWND window, LPARAM list) noexcept {
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    return windows;
}

std::string handle_text(HWND window) {
    return fmt::format("0x{:X}", reinterpret_cast<std::uintptr_t>(window));
}

std::filesystem::path process_image_path(DWORD process_id) {
    const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id));
    std::array<wchar_t, 4096> path;
    DWORD length = path.size();
    if (!process || !QueryFullProcessImageNameW(process.get(), 0, path.data(), &length)) return {};
    return std::wstring_view(path.data(), length);
}

std::vector<ProcessEntry> running_processes() {
    std::vector<ProcessEntry> processes;
    const auto snapshot = own_handle(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry{.dwSize = sizeof(entry)};
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry)) {
        processes.push_back({entry.th32ProcessID, to_utf8(entry.szExeFile)});
    }
    return processes;
}

}  // namespace velka::os
