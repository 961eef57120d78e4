#include "shell/single_instance.hpp"

#include "base/log.hpp"
#include "base/thread.hpp"
#include "os/handle.hpp"
#include "overlays/toast.hpp"

namespace velka::shell {
namespace {

constexpr auto MUTEX_NAME = L"velka-desktop-single-instance";
constexpr auto EVENT_NAME = L"velka-desktop-activate";
constexpr int WAKE_TRIES = 10;
constexpr auto WAKE_RETRY_PAUSE = 50ms;

// The first instance may still be starting, and have no event yet.
void wake_first_instance() {
    for (int tries = 0; tries < WAKE_TRIES; ++tries) {
        if (const os::Handle event(OpenEventW(EVENT_MODIFY_STATE, FALSE, EVENT_NAME)); event) {
            SetEvent(event.get());
            return;
        }
        sleep_for(WAKE_RETRY_PAUSE);
    }
}

void single_instance_listener(HANDLE event) {
    while (WaitForSingleObject(event, INFINITE) == WAIT_OBJECT_0) {
        overlays::show_toast("Velka助手", "程序已在运行", overlays::ToastKind::Info);
    }
}

}  // namespace

bool claim_single_instance() {
    // The handle is never closed: the system releases the mutex when the process ends.
    const bool created = CreateMutexW(nullptr, TRUE, MUTEX_NAME) != nullptr;
    const DWORD error = GetLastError();
    // An elevated instance's mutex is closed to a start that was refused elevation.
    if (error == (created ? ERROR_ALREADY_EXISTS : ERROR_ACCESS_DENIED)) {
        wake_first_instance();
        return false;
    }
    if (!created) log_line("[single_instance] CreateMutexW 失败: {}", os::error_text(error));
    return true;
}

void listen_for_later_starts() {
    os::Handle event(CreateEventW(nullptr, FALSE, FALSE, EVENT_NAME));
    if (!event) {
        log_line("[single_instance] CreateEventW 失败: {}", os::error_text());
        return;
    }
    const auto started = start_detached("velka-single-instance", [event = std::move(event)] {
        single_instance_listener(event.get());
    });
    if (!started) log_line("[single_instance] 启动监听线程失败: {}", started.error());
}

}  // namespace velka::shell
