#pragma once

#include <memory>

#include "overlays/input_mode.hpp"

namespace velka::actions {
class ActionContext;
}

namespace velka::overlays {

// Decides the title and which letters insert names; what a line does depends on its names alone.
enum class FormulaMode { Space, Plate, Cabinet };

// The mode in which a formula line such as "宽度|2*300" is written. Submitting it queues one job
// that enters the values into the target's property bar.
std::unique_ptr<InputMode> create_formula_input(std::shared_ptr<actions::ActionContext> context,
                                                FormulaMode mode);

}  // namespace velka::overlays
