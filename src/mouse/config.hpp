#pragma once

#include <windows.h>

#include "base/clock.hpp"
#include "base/json_fwd.hpp"

namespace velka::mouse {

// The operator's mouse settings. Times are seconds.
struct MouseConfig {
    double listen_interval = 0.05;
    double left_threshold = 0.1;
    double middle_threshold = 1.0;     // the hold that starts middle mode
    double combo_key_threshold = 0.2;  // between a short and a long key press in a middle mode
    double x2_long_threshold = 0.2;
    bool enter_by_message = false;
    bool x2_middle_mode = false;
    bool right_enter_enabled = false;
    bool middle_mode_enabled = false;

    // The buttons come from the hooks instead of being polled. Asked once, at start-up.
    [[nodiscard]] bool hook_mode() const;
    // MOUSE_POLL_INTERVAL: the listening interval, but no less than 5 ms.
    [[nodiscard]] double poll_interval() const;
    // How long a menu of the target takes to open: `left_threshold`, but no less than 10 ms.
    [[nodiscard]] Millis menu_wait() const;
};

// `section` is "全局设置". Whatever is missing, mistyped or out of range takes its default.
MouseConfig parse_mouse_config(const Json& section);

// Posts Enter to `window`, or else injects it for whichever window has the focus.
void send_enter(HWND window, bool by_message);

}  // namespace velka::mouse
