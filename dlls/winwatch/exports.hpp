#pragma once

#include <windows.h>

// winwatch.dll hooks other processes' window events on a thread of its own and queues them for one
// consumer. The queue holds 256 records; a consumer that falls behind loses the oldest.
extern "C" {

struct WindowEventRecord {
    DWORD time_ms;
    DWORD event;  // the WinEvent code
    HWND hwnd;
    DWORD pid;  // the window's process; 0 when the window is gone
    DWORD thread_id;
};
static_assert(sizeof(WindowEventRecord) == 24);

// These three must not overlap each other. Starting resets everything, and fails until the last
// run has been joined. A join that times out after 3 s leaves all as it is and may be repeated.
BOOL StartWindowHook() noexcept;
void StopWindowHook() noexcept;
void JoinAndCleanupWindowHook() noexcept;
BOOL IsWindowHookReady() noexcept;

// Requests, which the hook thread applies soon after; of several for one hook the last counts.
// Hook1 reports the windows that any process creates (global) or those that one destroys.
void RegisterHook1Global() noexcept;
void RegisterHook1Process(DWORD pid) noexcept;
void UnregisterHook1() noexcept;
// Hook2 reports changes of the foreground window.
void RegisterHook2() noexcept;
void UnregisterHook2() noexcept;
// Hook3 reports minimising and restoring, but only while Hook1 watches the same process.
void RegisterHook3(DWORD pid) noexcept;
void UnregisterHook3() noexcept;

// What has been applied, not what was asked for.
BOOL IsHook1Registered() noexcept;
BOOL IsHook2Registered() noexcept;
BOOL IsHook3Registered() noexcept;
int GetHook1Mode() noexcept;  // 1 global, 0 process
DWORD GetHook1Pid() noexcept;

// Creations of windows of a rejected class are not reported.
void AddRejectClass(const wchar_t* class_name) noexcept;
void ClearRejectClasses() noexcept;

// Takes up to `max` records, oldest first, and gives their number.
int FetchWindowEvents(WindowEventRecord* out, int max) noexcept;
// An auto-reset event that is set after each record; the library's own, and null while idle.
HANDLE GetWindowDataEventHandle() noexcept;
DWORD GetDroppedEventCount() noexcept;
void ResetDroppedEventCount() noexcept;
}
