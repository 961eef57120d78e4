#include "runner/main_loop.hpp"

#include <algorithm>

#include "actions/mouse_block.hpp"
#include "base/thread.hpp"
#include "os/window.hpp"
#include "os/window_info.hpp"
#include "overlays/floating_input.hpp"
#include "runner/handlers/hotkey.hpp"
#include "runner/handlers/mouse.hpp"
#include "state/flags.hpp"
#include "state/held_input.hpp"
#include "win/input.hpp"

namespace velka::runner {
namespace {

// This thread waits for no other program. What it may wait for, and how long:
// - the wait for the next hit, gesture, server event or message of its own windows: at most
//   LONGEST_WAIT, LONGEST_WAIT_WITH_BOX while a box is open;
// - the messages of its own windows, the input box and its list, which it answers itself;
// - an input box taking the foreground: a tagged Alt tap, and no join to the input of the window in
//   front, whose thread it would then wait for;
// - input that a handler sends (win/input.cpp): SendInput returns once the events are queued, and
//   only the handler's own pauses follow;
// - the ring's SHOW line: a few bytes into the pipe that the ring reads; starting the ring, a box
//   or a toast: the system's process and window creation;
// - sorting the target's windows (win::WindowManager): questions that the system answers without
//   asking the target.
// Whatever asks the target or waits for another program runs elsewhere: the focus for the hotkey
// guard on `velka-hotkey`, as the key is matched; Caps Lock on `velka-caps`; the fields' texts, X1
// and every action on the action queue; the speed toggle on `velka-speed-toggle`; the status check
// on `velka-status`; the single Esc on a thread of its own.
constexpr auto LONGEST_WAIT = 100ms;
constexpr auto LONGEST_WAIT_WITH_BOX = 5ms;
// While a box is open, the most detailed log shows that this thread still goes round.
constexpr auto HEARTBEAT_INTERVAL = 1s;

// A window of this thread that holds the capture once the buttons are up would take every click
// that follows: its release went to another window, as while this thread was busy.
void give_up_capture_left_behind() {
    if (GetCapture() == nullptr) return;
    if (std::ranges::none_of(state::MAIN_BUTTONS, state::is_button_down)) ReleaseCapture();
}

void keep_input_box(OpenInputBox& box, Clock::time_point& next_heartbeat) {
    if (!box.open()) return;
    const auto now = Clock::now();
    if (!IsWindow(box.hwnd)) {
        state::OVERLAY_ACTIVE = false;
        box = {};
        return;
    }
    if (now < box.focus_deadline) overlays::focus_floating_input(box.hwnd);
    if (now >= next_heartbeat) {
        next_heartbeat = now + HEARTBEAT_INTERVAL;
        state::log_trace("[主循环] 输入框 {} 仍打开", os::handle_text(box.hwnd));
    }
}

std::optional<hotkey::HotkeyHit> wait_for_hotkey(const LoopInputs& inputs, Millis longest) {
    if (auto hit = inputs.hotkeys.try_receive()) return hit;
    inputs.waker.wait(longest);
    return inputs.hotkeys.try_receive();
}

}  // namespace

void LoopWaker::wait(Clock::duration longest) const {
    HANDLE event = event_->get();
    MsgWaitForMultipleObjectsEx(1, &event, os::to_timeout(longest), QS_ALLINPUT,
                                MWMO_INPUTAVAILABLE);
}

void run_main_loop(const HotkeyContext& context, link::ServerLink& server,
                   const LoopInputs& inputs) {
    // Every window of this thread, whoever makes it, must leave the thread to this loop.
    const auto guard = os::guard_windows_made_here();
    if (!guard) log_line("[主循环] ⚠️ 无法守护本线程的窗口: {}", guard.error().detail);
    OpenInputBox box;
    Clock::time_point next_heartbeat;
    const auto pass = [&] {
        os::pump_messages();
        give_up_capture_left_behind();
        if (actions::lift_overdue_mouse_block()) {
            state::log_debug("⚠️ [看门狗] 物理鼠标拦截超时，已强制放开");
        }
        keep_input_box(box, next_heartbeat);
        while (const auto gesture = inputs.gestures.try_receive()) {
            win::begin_work();
            handle_mouse_gesture(*gesture, context);
        }
        while (const auto event = inputs.server_events.try_receive()) std::visit(server, *event);
        while (const auto kind = inputs.dialog_requests.try_receive()) {
            win::begin_work();
            open_function_dialog(context, box, *kind);
        }
        const auto longest = box.open() ? LONGEST_WAIT_WITH_BOX : LONGEST_WAIT;
        if (const auto hit = wait_for_hotkey(inputs, longest)) {
            win::begin_work();
            handle_hotkey(*hit, context, box);
        }
    };
    // A handler that throws costs its one event, not the engine.
    while (!inputs.hotkeys.ended()) run_guarded("main loop", pass);

    if (box.open()) {
        overlays::destroy_floating_input(box.hwnd);
        state::OVERLAY_ACTIVE = false;
    }
}

}  // namespace velka::runner
