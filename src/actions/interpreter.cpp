#include "actions/interpreter.hpp"

#include "actions/mouse_block.hpp"
#include "actions/step_window.hpp"
#include "actions/steps.hpp"
#include "base/json.hpp"
#include "base/log.hpp"
#include "base/quote.hpp"
#include "base/text.hpp"

namespace velka::actions {
namespace {

constexpr auto BETWEEN_STEPS = 10ms;
constexpr auto BETWEEN_WINDOWS = 50ms;
constexpr auto AFTER_MOUSE_BLOCK = 150ms;

// The mouse during a run: blocked on demand, and freed and put back however the run ends.
class RunMouse {
public:
    RunMouse() = default;
    RunMouse(const RunMouse&) = delete;
    RunMouse& operator=(const RunMouse&) = delete;
    ~RunMouse() {
        if (block_) {
            block_.reset();
            sleep_for(MOUSE_UNBLOCK_PAUSE);
        }
        SetCursorPos(start_.x, start_.y);
    }

    void block() {
        if (block_) return;
        block_.emplace();
        sleep_for(AFTER_MOUSE_BLOCK);
    }

private:
    POINT start_ = win::cursor_pos();
    std::optional<MouseBlock> block_;
};

bool shows_error_dialog(const win::WindowManager& windows) {
    const auto children = windows.window_classes_snapshot().main;
    return !children.empty() && os::window_class(children.front()) == "#32770";
}

void record(RunReport& report, std::size_t index, const Step& step,
            const Result<StepOutcome>& outcome) {
    if (!outcome) {
        report.failures.push_back({index, step.kind, outcome.error().text()});
    } else if (*outcome == StepOutcome::Skipped) {
        ++report.skipped;
    } else {
        ++report.succeeded;
    }
}

}  // namespace

std::string failures_text(const std::vector<StepFailure>& failures) {
    std::vector<std::string> items;
    items.reserve(failures.size());
    for (const auto& [index, kind, message] : failures) {
        items.push_back(fmt::format("StepFailure {{ index: {}, kind: {}, message: {} }}", index,
                                    quoted_text(kind), quoted_text(message)));
    }
    return fmt::format("[{}]", join(items, ", "));
}

RunReport run_action_steps(const ActionEngine& engine, const Json& steps) {
    auto& windows = engine.context->window_manager();
    RunContext run{engine, windows.target_hwnd(), engine.context->coordinate_profile()};
    RunReport report{.total = steps.size()};
    RunMouse mouse;
    std::optional<HWND> previous_window;

    for (std::size_t index = 0; index < steps.size(); ++index) {
        const Json& keys = steps[index];
        const Step step{keys, text_member(keys, "type").value_or("unknown"),
                        step_window_is_main(*windows.config_snapshot(), keys)};
        if (step.kind == "delay") {
            sleep_for(seconds_to_millis(number_member(keys, "seconds").value_or(0)));
            ++report.succeeded;
            continue;
        }

        HWND window = step.in_main_window ? run.main_window : recorded_handle(keys);
        sleep_for(previous_window.value_or(window) == window ? BETWEEN_STEPS : BETWEEN_WINDOWS);
        previous_window = window;
        if (!step.in_main_window) {
            mouse.block();
            if (shows_error_dialog(windows)) {
                print_line("[action] 发现 #32770 错误弹窗，中断序列");
                report.stopped = true;
                break;
            }
        }
        record(report, index, step, run_step(run, step));
        if (win::work_refused()) {
            print_line("[action] 输入会落到别的程序，中断序列");
            report.stopped = true;
            break;
        }
    }
    return report;
}

void release_held_input(win::InputDriver& driver) {
    driver.release_all_keys(win::Release::Forced);
    driver.release_mouse_buttons(win::Release::Forced);
}

RunReport execute_steps(const ActionEngine& engine, const Json& steps) {
    win::begin_work();
    release_held_input(engine.context->driver());
    return run_action_steps(engine, steps);
}

}  // namespace velka::actions
