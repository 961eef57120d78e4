#pragma once

#include <windows.h>

#include <memory>
#include <optional>

#include "base/channel.hpp"
#include "base/shared.hpp"
#include "mouse/config.hpp"
#include "overlays/function_input.hpp"

namespace velka::actions {
class ActionContext;
}
namespace velka::monitor {
class WindowMonitor;
}
namespace velka::radial {
class RadialProcess;
}
namespace velka::win {
class UiaProbe;
class WindowManager;
}  // namespace velka::win

namespace velka::runner {

using overlays::DialogKind;

// What the main loop lends to the handlers. No member is null; a queued job takes a copy.
struct HotkeyContext {
    // Also leads to the action queue, the input driver, the open menu and the menu wait.
    std::shared_ptr<actions::ActionContext> action_context;
    std::shared_ptr<monitor::WindowMonitor> monitor;
    std::shared_ptr<const Snapshot<mouse::MouseConfig>> mouse_config;
    std::shared_ptr<win::UiaProbe> uia;
    std::shared_ptr<win::WindowManager> window_manager;
    std::shared_ptr<radial::RadialProcess> radial;
    // Asks the main loop, from any thread, for open_function_dialog.
    Sender<DialogKind> dialog_sender;
};

// The floating input that a handler opened on the engine thread; closed as it is made. When its
// window has gone, the main loop resets this and clears OVERLAY_ACTIVE.
struct OpenInputBox {
    HWND hwnd = nullptr;
    // Until then the main loop keeps the keyboard focus in the box.
    std::optional<Clock::time_point> focus_deadline;

    [[nodiscard]] bool open() const { return hwnd != nullptr; }
};

}  // namespace velka::runner
