#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <string_view>

#include "base/thread.hpp"
#include "shell/creator.hpp"

namespace velka::shell {

// The low-level hooks that run while the action creator is open. They are installed after the
// engine's and so come first: what they capture reaches neither the engine nor the target.
class CaptureHook {
public:
    // Called on the hooks' thread, which holds up all input: each should only queue its work.
    struct Listener {
        // After the button is up again. The click's title is not filled in.
        std::function<void(const CapturedClick&)> on_click;
        std::function<void()> on_click_cancelled;
        // What hotkey capture has to tell the pages.
        std::function<void(std::string_view event, const Json& payload)> on_hotkey_event;
    };

    CaptureHook() = default;
    CaptureHook(const CaptureHook&) = delete;
    CaptureHook& operator=(const CaptureHook&) = delete;
    ~CaptureHook() { disable(); }

    // Each does nothing when the hooks are in that state already.
    void enable(Listener listener);
    void disable();

    // While on, left clicks outside our own windows are captured, and Esc cancels.
    void set_click_capture(bool on) { click_capture_ = on; }
    // While on, key combinations and mouse buttons are captured, until Esc.
    void set_hotkey_capture(bool on);

private:
    class Session;
    struct Handshake;

    std::atomic<bool> click_capture_ = false;
    std::atomic<bool> hotkey_capture_ = false;
    OwnedThread thread_;
    DWORD thread_id_ = 0;
};

}  // namespace velka::shell
