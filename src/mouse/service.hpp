#pragma once

#include <memory>
#include <thread>

#include "base/channel.hpp"
#include "base/result.hpp"
#include "base/shared.hpp"
#include "base/thread.hpp"
#include "mouse/config.hpp"
#include "mouse/gesture.hpp"
#include "state/hook_event.hpp"

namespace velka::mouse {

// The listener (`velka-mouse-hook` or `velka-mouse-poll`) and `velka-mouse-mgr`, which turns its
// button edges into gestures. Destroying this stops both and waits for them.
class MouseService {
public:
    // The mode is that of `config` now, and stays; its other values are followed as it is replaced.
    // Polling mode drops `hook_events`, so that nothing piles up there.
    static Result<std::unique_ptr<MouseService>> start(
        const std::shared_ptr<const Snapshot<MouseConfig>>& config,
        Receiver<state::HookEvent> hook_events, Sender<MouseGesture> gestures);

    MouseService() = default;
    MouseService(const MouseService&) = delete;
    MouseService& operator=(const MouseService&) = delete;
    ~MouseService() { stop_.stop(); }

private:
    StopFlag stop_;
    std::jthread manager_;
    std::jthread listener_;
};

}  // namespace velka::mouse
