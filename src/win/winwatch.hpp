#pragma once

#include <windows.h>

#include <filesystem>
#include <memory>
#include <string_view>
#include <thread>

#include "base/channel.hpp"
#include "base/result.hpp"
#include "base/thread.hpp"
#include "os/held_file.hpp"

namespace velka::win {

enum class WinEventKind {
    ObjectCreate,
    ObjectDestroy,
    ObjectShow,
    Foreground,
    MinimizeStart,
    MinimizeEnd
};

struct WindowEvent {
    WinEventKind kind = WinEventKind::ObjectCreate;
    DWORD pid = 0;  // 0 when the window was gone by then
    HWND hwnd = nullptr;
};

// winwatch.dll with its hook thread running; the thread is joined before the library is freed.
// Any thread may call anything. Hooks change on winwatch's own thread, shortly after the call, and
// never report our own process.
class WinWatch {
public:
    // Loads the library, starts it and waits up to 2 s until it is ready. No hook is set yet.
    static Result<std::shared_ptr<WinWatch>> start(const os::HeldFile& file);
    WinWatch(const WinWatch&) = delete;
    WinWatch& operator=(const WinWatch&) = delete;
    ~WinWatch();

    // Hook1 reports either the windows that any process creates or those that one destroys.
    void register_hook1_global() const;
    void register_hook1_process(DWORD process_id) const;
    void unregister_hook1() const;

    // Hook2 reports changes of the foreground window.
    void register_hook2() const;
    void unregister_hook2() const;
    [[nodiscard]] bool is_hook2_registered() const;

    // Creations of windows of a rejected class are not reported.
    void add_reject_class(std::string_view class_name) const;
    void clear_reject_classes() const;

    // Sends the events on until `stop` is set, which it notices within 200 ms, or the receiver is
    // gone. Only one thread may do this.
    void forward_events(const Sender<WindowEvent>& events, const StopFlag& stop) const;

private:
    struct Exports;
    explicit WinWatch(std::unique_ptr<Exports> exports);

    std::unique_ptr<Exports> exports_;
};

// Starts velka-win-event, which runs forward_events. Set `stop` before the thread is dropped.
Result<std::jthread> start_win_event_thread(std::shared_ptr<const WinWatch> watch,
                                            Sender<WindowEvent> events, StopFlag stop);

}  // namespace velka::win
