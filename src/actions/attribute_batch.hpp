#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "actions/action_context.hpp"

// Enters the values of a formula line, such as "板厚 18|右空 12", into the target's property bar.
namespace velka::actions {

// Tab by tab, on the calling thread. The first failure ends it, before that tab is applied.
Result<> apply_attribute_batch(std::string_view line, ActionContext& context);

// Queues the batch of a trimmed line, unless another is still under way. Either way it becomes the
// last run and, when it names a field, enters formula_history.
void submit_attribute_batch(const std::string& line, const std::shared_ptr<ActionContext>& context);

}  // namespace velka::actions
