// Stands in for winwatch.dll on a system where the foreground hook cannot be set: it starts, takes
// every request and reports no event, and Hook2 never counts as registered.

#include "dlls/winwatch/exports.hpp"
#include "os/handle.hpp"

namespace {

velka::os::Handle DATA;
bool HOOK1 = false;
bool HOOK1_GLOBAL = true;
DWORD HOOK1_PID = 0;

}  // namespace

BOOL StartWindowHook() noexcept {
    DATA.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    return DATA ? TRUE : FALSE;
}

void StopWindowHook() noexcept {}

void JoinAndCleanupWindowHook() noexcept {
    DATA.reset();
}

BOOL IsWindowHookReady() noexcept {
    return DATA ? TRUE : FALSE;
}

void RegisterHook1Global() noexcept {
    HOOK1 = true;
    HOOK1_GLOBAL = true;
    HOOK1_PID = 0;
}

void RegisterHook1Process(DWORD pid) noexcept {
    HOOK1 = true;
    HOOK1_GLOBAL = false;
    HOOK1_PID = pid;
}

void UnregisterHook1() noexcept {
    HOOK1 = false;
}

void RegisterHook2() noexcept {}
void UnregisterHook2() noexcept {}
void RegisterHook3(DWORD /*pid*/) noexcept {}
void UnregisterHook3() noexcept {}

BOOL IsHook1Registered() noexcept {
    return HOOK1 ? TRUE : FALSE;
}

BOOL IsHook2Registered() noexcept {
    return FALSE;
}

BOOL IsHook3Registered() noexcept {
    return FALSE;
}

int GetHook1Mode() noexcept {
    return HOOK1_GLOBAL ? 1 : 0;
}

DWORD GetHook1Pid() noexcept {
    return HOOK1_PID;
}

void AddRejectClass(const wchar_t* /*class_name*/) noexcept {}
void ClearRejectClasses() noexcept {}

int FetchWindowEvents(WindowEventRecord* /*out*/, int /*max*/) noexcept {
    return 0;
}

HANDLE GetWindowDataEventHandle() noexcept {
    return DATA.get();
}

DWORD GetDroppedEventCount() noexcept {
    return 0;
}

void ResetDroppedEventCount() noexcept {}
