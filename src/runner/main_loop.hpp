#pragma once

#include <memory>

#include "base/channel.hpp"
#include "hotkey/hit.hpp"
#include "link/server_link.hpp"
#include "mouse/gesture.hpp"
#include "os/handle.hpp"
#include "runner/handlers/context.hpp"

namespace velka::runner {

// The main loop's one pause, which a window message or an item on any of its channels ends at once.
class LoopWaker {
public:
    // An unbounded channel that wakes the loop. Its senders may outlive this.
    template <typename T>
    [[nodiscard]] Channel<T> channel() const {
        return make_channel<T>(UNBOUNDED, [event = event_] { SetEvent(event->get()); });
    }

    void wait(Clock::duration longest) const;

private:
    std::shared_ptr<const os::Handle> event_ =
        std::make_shared<os::Handle>(CreateEventW(nullptr, FALSE, FALSE, nullptr));
};

// What the main loop reads. Every channel must come from `waker`.
struct LoopInputs {
    LoopWaker waker;
    Receiver<mouse::MouseGesture> gestures;
    Receiver<link::WsEvent> server_events;
    Receiver<DialogKind> dialog_requests;
    Receiver<hotkey::HotkeyHit> hotkeys;
};

// Hands what arrives to the handlers and serves the windows that they open, until the hotkey
// channel closes.
void run_main_loop(const HotkeyContext& context, link::ServerLink& server,
                   const LoopInputs& inputs);

}  // namespace velka::runner
