#include "os/window_control.hpp"

#include "os/input_tag.hpp"
#include "os/window_info.hpp"

namespace velka::os {

bool is_minimized(HWND window) {
    WINDOWPLACEMENT placement{.length = sizeof(placement)};
    return GetWindowPlacement(window, &placement) && placement.showCmd == SW_SHOWMINIMIZED;
}

void restore_if_minimized(HWND window) {
    if (is_minimized(window)) ShowWindow(window, SW_RESTORE);
}

bool has_system_menu(HWND window) {
    return (GetWindowLongW(window, GWL_STYLE) & WS_SYSMENU) != 0;
}

bool set_foreground_attached(HWND window) {
    const DWORD front_thread = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
    const DWORD window_thread = GetWindowThreadProcessId(window, nullptr);
    if (front_thread == 0 || window_thread == 0 || front_thread == window_thread) return false;
    AttachThreadInput(front_thread, window_thread, TRUE);
    const bool granted = SetForegroundWindow(window);
    AttachThreadInput(front_thread, window_thread, FALSE);
    return granted;
}

bool set_foreground_after_alt(HWND window) {
    SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW);
    keybd_event(VK_MENU, 0, 0, INJECTED_INPUT_TAG);
    keybd_event(VK_MENU, 0, KEYEVENTF_KEYUP, INJECTED_INPUT_TAG);
    return SetForegroundWindow(window);
}

POINT position_right_of_cursor(POINT cursor, SIZE window, SIZE screen) {
    constexpr LONG CURSOR_GAP = 300;
    constexpr LONG RIGHT_MARGIN = 500;
    constexpr LONG VERTICAL_MARGIN = 10;

    POINT position{cursor.x + CURSOR_GAP, (screen.cy - window.cy) / 2};
    if (position.x + window.cx > screen.cx) position.x = screen.cx - window.cx - RIGHT_MARGIN;
    if (position.y < 0) position.y = VERTICAL_MARGIN;
    if (position.y + window.cy > screen.cy) position.y = screen.cy - window.cy - VERTICAL_MARGIN;
    return position;
}

void move_right_of_cursor(HWND window, POINT cursor) {
    const auto rect = window_rect(window);
    if (!rect) return;
    const POINT position =
        position_right_of_cursor(cursor, {rect->right - rect->left, rect->bottom - rect->top},
                                 {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
    SetWindowPos(window, nullptr, position.x, position.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace velka::os
