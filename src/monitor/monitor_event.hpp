#pragma once

#include <windows.h>

#include <string>
#include <variant>

namespace velka::monitor {

struct TargetBound {
    HWND hwnd = nullptr;
    DWORD pid = 0;
    std::string title;
};
// Always followed by FocusLeft.
struct TargetLost {};
// Also follows every TargetBound.
struct FocusEntered {};
struct FocusLeft {};
// Another window of the target's process came to the front while it has the focus.
struct ForegroundInProcess {
    HWND hwnd = nullptr;
    DWORD pid = 0;
};
// A window of the target's process, other than the bound one, was destroyed.
struct ChildDestroyed {
    HWND hwnd = nullptr;
};

using MonitorEvent = std::variant<TargetBound, TargetLost, FocusEntered, FocusLeft,
                                  ForegroundInProcess, ChildDestroyed>;

// As log lines show it: "ChildDestroyed { hwnd: 1312 }".
std::string event_text(const MonitorEvent& event);

}  // namespace velka::monitor
