#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "base/channel.hpp"
#include "base/result.hpp"

namespace velka::actions {

// How many jobs may wait behind the running one. Later presses are dropped, not replayed late.
inline constexpr std::size_t ACTION_QUEUE_CAPACITY = 2;

// A handle of the queue whose one worker runs the input sequences, so that no two overlap. Copies
// share the queue; after the last is gone the worker runs what still waits, and ends.
class ActionQueue {
public:
    // Starts the thread velka-action-queue.
    static Result<ActionQueue> start();

    // Never waits. False when the job was refused: it is then destroyed without having run. The
    // name is for the log.
    bool submit(std::string name, std::function<void()> job) const;

private:
    struct QueuedJob {
        std::string name;
        std::function<void()> run;
    };

    explicit ActionQueue(Sender<QueuedJob> jobs) : jobs_(std::move(jobs)) {}
    static void work(const Receiver<QueuedJob>& jobs);

    Sender<QueuedJob> jobs_;
};

// In the largest unit that it fills: "1.5s", "12.345678ms", "250µs", "999ns".
std::string elapsed_text(std::chrono::nanoseconds elapsed);

}  // namespace velka::actions
