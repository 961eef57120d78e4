#pragma once

#include "actions/interpreter.hpp"

// What each kind of step does. The interpreter supplies the order, the pauses and the clean-up.
namespace velka::actions {

// What one run keeps from its start, and what its steps learn from each other.
struct RunContext {
    const ActionEngine& engine;
    HWND main_window = nullptr;
    std::shared_ptr<const config::CoordinateProfile> profile;
    bool message_click_used = false;

    [[nodiscard]] win::InputDriver& driver() const { return engine.context->driver(); }
    [[nodiscard]] win::WindowManager& windows() const { return engine.context->window_manager(); }
};

struct Step {
    const Json& keys;
    std::string kind;
    bool in_main_window = false;
};

enum class StepOutcome { Done, Skipped };

// Waits as long as the step's kind needs, then acts. A kind that is not known is skipped.
Result<StepOutcome> run_step(RunContext& run, const Step& step);

}  // namespace velka::actions
