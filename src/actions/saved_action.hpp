#pragma once

#include <filesystem>
#include <string_view>

#include "actions/interpreter.hpp"

// Both block until the last step has run: call them from a job on the action queue.
namespace velka::actions {

// Loads the action, brings the target to the front and runs the steps. When the file cannot be
// loaded no input is sent.
Result<RunReport> run_action_file(const ActionEngine& engine,
                                  const std::filesystem::path& config_dir, std::string_view name);

// The same with ACTION_ENGINE; reports the outcome and makes the action the last run. True when it
// was loaded and run, whatever became of its steps.
bool run_combo_action(std::string_view name);

}  // namespace velka::actions
