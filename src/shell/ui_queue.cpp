#include "shell/ui_queue.hpp"

#include "base/log.hpp"
#include "base/thread.hpp"

namespace velka::shell {
namespace {

constexpr UINT WM_RUN_TASKS = WM_APP;

}  // namespace

Result<> UiQueue::start() {
    auto window = os::Window::create({.class_name = "VelkaUiQueue", .parent = HWND_MESSAGE},
                                     [this](HWND, UINT message, WPARAM, LPARAM) {
                                         if (message == WM_RUN_TASKS) run_tasks();
                                         return std::nullopt;
                                     });
    if (!window) return fail(window.error());
    window_ = std::move(*window);
    return {};
}

void UiQueue::post(Task task) {
    tasks_.lock()->push_back(std::move(task));
    PostMessageW(window_.handle(), WM_RUN_TASKS, 0, 0);
}

Result<> UiQueue::post_after(Clock::duration pause, Task task) {
    auto started = start_detached("velka-ui-delay", [this, pause, task = std::move(task)] {
        sleep_for(pause);
        post(task);
    });
    if (!started) log_line("[desktop] 启动线程失败: {}", started.error());
    return started;
}

void UiQueue::run_tasks() {
    if (std::exchange(running_, true)) return;
    for (auto batch = tasks_.exchange({}); !batch.empty(); batch = tasks_.exchange({})) {
        for (const auto& task : batch) run_guarded("desktop", task);
    }
    running_ = false;
}

}  // namespace velka::shell
