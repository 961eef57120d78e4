#include "actions/action_queue.hpp"

#include "base/text.hpp"
#include "base/thread.hpp"
#include "state/flags.hpp"
#include "win/input.hpp"

namespace velka::actions {

Result<ActionQueue> ActionQueue::start() {
    auto channel = make_channel<QueuedJob>(ACTION_QUEUE_CAPACITY);
    auto worker = [jobs = std::move(channel.receiver)] { work(jobs); };
    if (!start_detached("velka-action-queue", std::move(worker))) {
        return fail("spawn action_queue worker");
    }
    return ActionQueue(std::move(channel.sender));
}

bool ActionQueue::submit(std::string name, std::function<void()> job) const {
    const auto result = jobs_.try_send({std::move(name), std::move(job)});
    if (result == SendResult::Full) {
        state::log_debug("⚠️ [action_queue] 队列已满（容量 {}），丢弃任务", ACTION_QUEUE_CAPACITY);
    } else if (result == SendResult::Closed) {
        state::log_debug("⚠️ [action_queue] worker 已退出");
    }
    return result == SendResult::Sent;
}

void ActionQueue::work(const Receiver<QueuedJob>& jobs) {
    state::log_debug("✅ [action_queue] worker 线程已启动（容量 {}）", ACTION_QUEUE_CAPACITY);
    while (auto job = jobs.receive()) {
        const auto start = Clock::now();
        state::log_debug("[action_queue] ▶ {}", job->name);
        win::begin_work();
        // What the job holds is given back before its end is reported.
        if (run_guarded(job->name, std::exchange(job->run, nullptr))) {
            state::log_debug("[action_queue] ✓ {} ({})", job->name,
                             elapsed_text(Clock::now() - start));
        }
    }
    state::log_debug("[action_queue] 通道关闭，worker 退出");
}

std::string elapsed_text(std::chrono::nanoseconds elapsed) {
    constexpr std::pair<std::chrono::nanoseconds, std::string_view> UNITS[] = {
        {1s, "s"}, {1ms, "ms"}, {1us, "µs"}};
    for (const auto& [unit, suffix] : UNITS) {
        if (elapsed < unit) continue;
        const std::chrono::duration<double, std::nano> exact = elapsed;
        return number_text(exact / unit).append(suffix);
    }
    return fmt::format("{}ns", elapsed.count());
}

}  // namespace velka::actions
