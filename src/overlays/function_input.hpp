#pragma once

#include <memory>

#include "overlays/input_mode.hpp"

namespace velka::actions {
class ActionContext;
}

namespace velka::overlays {

// The function dialog, the align dialog and the calculator.
enum class DialogKind { Gongneng, Duiqi, Jisuan };

// The mode in which letters cycle through panel operations, and arithmetic is computed onto the
// clipboard. It submits by itself after twelve seconds without a key. The function dialog opens
// with the first name of the letter Z.
std::unique_ptr<InputMode> create_function_input(std::shared_ptr<actions::ActionContext> context,
                                                 DialogKind kind);

}  // namespace velka::overlays
