#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "actions/action_context.hpp"
#include "base/json_fwd.hpp"

// Runs the steps of an action against the target, on the calling thread.
namespace velka::actions {

// The context, and what steps need from the libraries above this one. Callbacks may be empty.
struct ActionEngine {
    std::shared_ptr<ActionContext> context;
    // Computes what the focused input box holds, and gives the text that it wrote back.
    std::function<Result<std::string>()> formula_callback;
    // Whether the control at a named coordinate is enabled.
    std::function<bool(std::string_view name)> uia_check;
};

// Filled by the engine's start-up.
inline OnceSlot<ActionEngine> ACTION_ENGINE;

struct StepFailure {
    std::size_t index = 0;
    std::string kind;
    std::string message;

    bool operator==(const StepFailure&) const = default;
};

struct RunReport {
    std::vector<StepFailure> failures;
    std::size_t total = 0;
    std::size_t succeeded = 0;
    std::size_t skipped = 0;
    bool stopped = false;  // at an error dialog of the target; the later steps are counted nowhere
};

// [StepFailure { index: 0, kind: "click", message: "click 缺少 x" }]
std::string failures_text(const std::vector<StepFailure>& failures);

// `steps` is an array. A step that fails is recorded and the next one runs. At the end the mouse is
// free and the cursor is back where it was.
RunReport run_action_steps(const ActionEngine& engine, const Json& steps);

// Lets go of every key and button, unthrottled, as each run does first.
void release_held_input(win::InputDriver& driver);

// A test run: releases held input and runs the steps without activating the target.
RunReport execute_steps(const ActionEngine& engine, const Json& steps);

}  // namespace velka::actions
