#pragma once

#include <functional>
#include <string_view>
#include <thread>

#include "base/channel.hpp"
#include "base/result.hpp"

namespace velka::shell {

// A thread on which page commands that may wait run, one at a time and in the order they come,
// while the user-interface thread goes on serving the windows.
class PageWorker {
public:
    using Task = std::function<void()>;

    Result<> start(std::string_view name);
    // From any thread; never waits. A task's work for the windows goes through App::ui.
    void post(Task task) const;

private:
    // Destroyed in reverse: the channel closes first, and the thread then ends after the queue.
    std::jthread thread_;
    Sender<Task> tasks_;
};

}  // namespace velka::shell
