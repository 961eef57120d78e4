#pragma once

#include <deque>
#include <functional>

#include "base/shared.hpp"
#include "os/window.hpp"

namespace velka::shell {

// Work for the user-interface thread, which is the one that makes this. Tasks run in order and
// one at a time, even when one of them opens a dialog that dispatches messages.
class UiQueue {
public:
    using Task = std::function<void()>;

    // Tasks run from this thread's message loop once this has succeeded.
    Result<> start();

    // From any thread; neither waits. The pause needs a thread, whose failure to start is logged.
    void post(Task task);
    Result<> post_after(Clock::duration pause, Task task);

private:
    void run_tasks();

    Locked<std::deque<Task>> tasks_;
    bool running_ = false;
    os::Window window_;
};

}  // namespace velka::shell
