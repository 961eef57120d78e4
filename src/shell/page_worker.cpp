/*
 * Runs posted tasks one after another on a named thread that a channel feeds. Call start before
 * post, as it supplies the sending end; the loop ends once receive yields nothing.
 */
#include "shell/page_worker.hpp"

#include "base/thread.hpp"

namespace velka::shell {

Result<> PageWorker::start(std::string_view name) {
    auto [sender, receiver] = make_channel<Task>();
    auto thread =
        start_thread(std::string(name), [name = std::string(name), receiver = std::move(receiver)] {
            while (const auto task = receiver.receive()) run_guarded(name, *task);
        });
    if (!thread) return fail(thread.error());
    thread_ = std::move(*thread);
    tasks_ = std::move(sender);
    return {};
}

void PageWorker::post(Task task) const {
    tasks_.send(std::move(task));
}

}  // namespace velka::shell
