#include <array>
#include <atomic>
#include <optional>

#include "base/shared.hpp"
#include "dlls/winwatch/event_ring.hpp"
#include "dlls/winwatch/exports.hpp"
#include "dlls/winwatch/reject_set.hpp"
#include "os/handle.hpp"
#include "os/window.hpp"
#include "os/window_info.hpp"

namespace velka::winwatch {
namespace {

constexpr auto JOIN_TIMEOUT = 3s;

enum class Request : DWORD { None, AllProcesses, OneProcess, Unregister };

struct Command {
    Request request = Request::None;
    DWORD pid = 0;
};

// What the exports and the hook thread share about one hook.
struct Slot {
    std::atomic<Command> pending;
    std::atomic<bool> registered = false;
};

// The handles of one run, from the start to the join.
struct Run {
    os::Handle stop{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    os::Handle ready{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    os::Handle data{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    os::Handle command{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    os::Handle thread;
};

std::optional<Run> RUN;
Slot HOOK1;
Slot HOOK2;
Slot HOOK3;
std::atomic<bool> HOOK1_GLOBAL = true;
std::atomic<DWORD> HOOK1_PID = 0;
Locked<EventRing> RING;
Locked<RejectSet> REJECTED;

bool is_wanted_class(HWND window) {
    std::array<wchar_t, 256> name;
    const int length = GetClassNameW(window, name.data(), name.size());
    return length > 0 && !REJECTED.lock()->contains(std::wstring_view(name.data(), length));
}

// Hook1's events are tested against its mode, since some may be under way when that changes.
bool is_reported(const WindowEventRecord& record) {
    switch (record.event) {
    case EVENT_OBJECT_CREATE:
        return HOOK1_GLOBAL && is_wanted_class(record.hwnd);
    case EVENT_OBJECT_DESTROY:
        return !HOOK1_GLOBAL;
    case EVENT_SYSTEM_FOREGROUND:
        return true;
    case EVENT_SYSTEM_MINIMIZESTART:
    case EVENT_SYSTEM_MINIMIZEEND:
        return !HOOK1_GLOBAL && record.pid == HOOK1_PID;
    default:
        return false;
    }
}

void CALLBACK on_window_event(HWINEVENTHOOK /*hook*/, DWORD event, HWND window, LONG object,
                              LONG child, DWORD thread_id, DWORD time_ms) noexcept {
    if (object != OBJID_WINDOW || child != CHILDID_SELF) return;
    const WindowEventRecord record{time_ms, event, window, os::window_process_id(window),
                                   thread_id};
    if (record.pid == GetCurrentProcessId() || !is_reported(record)) return;
    RING.lock()->push(record);
    SetEvent(RUN->data.get());
}

// The hook thread's side of a slot.
class Hook {
public:
    explicit Hook(Slot& slot) : slot_(slot) {}
    Hook(const Hook&) = delete;
    ~Hook() { remove(); }

    Command take_command() { return slot_.pending.exchange({}); }

    // For every process when `pid` is 0.
    void set(DWORD first_event, DWORD last_event, DWORD pid) {
        // With another process named the flag adds nothing, and Wine then skips that process.
        const bool covers_us = pid == 0 || pid == GetCurrentProcessId();
        const DWORD flags = WINEVENT_OUTOFCONTEXT | (covers_us ? WINEVENT_SKIPOWNPROCESS : 0);
        handle_.reset(
            SetWinEventHook(first_event, last_event, nullptr, on_window_event, pid, 0, flags));
        slot_.registered = handle_ != nullptr;
    }

    void remove() {
        handle_.reset();
        slot_.registered = false;
    }

private:
    Slot& slot_;
    os::Owned<HWINEVENTHOOK, UnhookWinEvent> handle_;
};

void update_lifetime_hook(Hook& hook) {
    const auto [request, pid] = hook.take_command();
    if (request == Request::None) return;
    hook.remove();
    if (request == Request::Unregister) return;
    HOOK1_GLOBAL = request == Request::AllProcesses;
    HOOK1_PID = pid;
    const DWORD event = HOOK1_GLOBAL ? EVENT_OBJECT_CREATE : EVENT_OBJECT_DESTROY;
    hook.set(event, event, pid);
}

void update_foreground_hook(Hook& hook) {
    const Request request = hook.take_command().request;
    if (request == Request::Unregister) hook.remove();
    if (request == Request::AllProcesses && !HOOK2.registered) {
        hook.set(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, 0);
    }
}

void update_minimize_hook(Hook& hook) {
    const auto [request, pid] = hook.take_command();
    if (request == Request::None) return;
    hook.remove();
    if (pid != 0) hook.set(EVENT_SYSTEM_MINIMIZESTART, EVENT_SYSTEM_MINIMIZEEND, pid);
}

// Owns the hooks, whose events arrive while it pumps its messages.
DWORD WINAPI run_hook_thread(void* /*argument*/) noexcept {
    Hook lifetime(HOOK1);
    Hook foreground(HOOK2);
    Hook minimize(HOOK3);
    MSG message;
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // creates the message queue
    SetEvent(RUN->ready.get());

    const std::array events{RUN->stop.get(), RUN->command.get()};
    while (true) {
        const DWORD woken =
            MsgWaitForMultipleObjects(events.size(), events.data(), FALSE, INFINITE, QS_ALLINPUT);
        if (woken == WAIT_OBJECT_0) return 0;
        if (woken == WAIT_OBJECT_0 + 1) {
            update_lifetime_hook(lifetime);
            update_foreground_hook(foreground);
            update_minimize_hook(minimize);
        } else {
            os::pump_messages();
        }
    }
}

void submit(Slot& slot, Request request, DWORD pid = 0) {
    if (!RUN) return;
    slot.pending = Command{request, pid};
    SetEvent(RUN->command.get());
}

}  // namespace
}  // namespace velka::winwatch

using namespace velka;
using namespace velka::winwatch;

BOOL StartWindowHook() noexcept {
    if (RUN) return FALSE;
    RING.set({});
    REJECTED.set({});
    HOOK1_GLOBAL = true;
    HOOK1_PID = 0;
    for (Slot* slot : {&HOOK1, &HOOK2, &HOOK3}) slot->pending = Command{};

    RUN = Run{};
    if (RUN->stop && RUN->ready && RUN->data && RUN->command) {
        RUN->thread.reset(CreateThread(nullptr, 0, run_hook_thread, nullptr, 0, nullptr));
    }
    if (!RUN->thread) RUN.reset();
    return RUN.has_value();
}

void StopWindowHook() noexcept {
    if (RUN) SetEvent(RUN->stop.get());
}

void JoinAndCleanupWindowHook() noexcept {
    StopWindowHook();
    if (RUN && os::is_signalled(RUN->thread.get(), JOIN_TIMEOUT)) RUN.reset();
}

BOOL IsWindowHookReady() noexcept {
    return RUN && os::is_signalled(RUN->ready.get());
}

void RegisterHook1Global() noexcept {
    submit(HOOK1, Request::AllProcesses);
}

void RegisterHook1Process(DWORD pid) noexcept {
    submit(HOOK1, Request::OneProcess, pid);
}

void UnregisterHook1() noexcept {
    submit(HOOK1, Request::Unregister);
}

void RegisterHook2() noexcept {
    submit(HOOK2, Request::AllProcesses);
}

void UnregisterHook2() noexcept {
    submit(HOOK2, Request::Unregister);
}

void RegisterHook3(DWORD pid) noexcept {
    submit(HOOK3, Request::OneProcess, pid);
}

void UnregisterHook3() noexcept {
    submit(HOOK3, Request::Unregister);
}

BOOL IsHook1Registered() noexcept {
    return HOOK1.registered;
}

BOOL IsHook2Registered() noexcept {
    return HOOK2.registered;
}

BOOL IsHook3Registered() noexcept {
    return HOOK3.registered;
}

int GetHook1Mode() noexcept {
    return HOOK1_GLOBAL;
}

DWORD GetHook1Pid() noexcept {
    return HOOK1_PID;
}

void AddRejectClass(const wchar_t* class_name) noexcept {
    if (class_name != nullptr) REJECTED.lock()->add(class_name);
}

void ClearRejectClasses() noexcept {
    REJECTED.set({});
}

int FetchWindowEvents(WindowEventRecord* out, int max) noexcept {
    if (out == nullptr || max <= 0) return 0;
    return static_cast<int>(RING.lock()->fetch(std::span(out, max)));
}

HANDLE GetWindowDataEventHandle() noexcept {
    return RUN ? RUN->data.get() : nullptr;
}

DWORD GetDroppedEventCount() noexcept {
    return RING.lock()->dropped();
}

void ResetDroppedEventCount() noexcept {
    RING.lock()->reset_dropped();
}

// Waiting for the thread here would deadlock on the loader's lock; the host joins before it frees.
extern "C" BOOL WINAPI DllMain(HINSTANCE /*module*/, DWORD reason, void* /*reserved*/) {
    if (reason == DLL_PROCESS_DETACH) StopWindowHook();
    return TRUE;
}
