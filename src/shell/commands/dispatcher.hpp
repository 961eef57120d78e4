#pragma once

#include <string>

#include "shell/commands/command.hpp"

namespace velka::shell {

// Runs the command of exactly that name, if its arguments can be read.
Result<Json> invoke_handler(const Call& call);

// Takes {id, command, args} as web/bridge.js sends it, and gives the page {id, result} or
// {id, error}. Any other text is dropped.
void answer_page_call(App& app, PageWindow& window, const std::string& message);

}  // namespace velka::shell
