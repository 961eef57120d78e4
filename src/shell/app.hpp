#pragma once

#include <optional>
#include <string>

#include "shell/capture_hook.hpp"
#include "shell/coordinates.hpp"
#include "shell/creator.hpp"
#include "shell/page_window.hpp"
#include "shell/page_worker.hpp"
#include "shell/ui_queue.hpp"

namespace velka::shell {

// All that the shell keeps, for as long as the process lives. It belongs to the user-interface
// thread: other threads post their work to `ui`.
struct App {
    UiQueue ui;
    PageWorker page_worker;
    // Scans and conversions take minutes, for which no other page command should wait.
    PageWorker drawing_worker;
    PageWindows windows;
    CoordinateState coordinates;
    CreatorState creator;
    CaptureHook capture_hook;
    // The tab that the announcements page asks for when it has loaded.
    std::optional<std::string> pending_login_tab;
    // The announcements window pauses the hotkeys only once it has had the focus: a pop-up shown
    // without it leaves the operator's keys and buttons to the work in the target.
    bool login_has_had_focus = false;
};

}  // namespace velka::shell
