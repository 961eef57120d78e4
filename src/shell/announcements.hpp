#pragma once

#include <string_view>

#include "base/json_fwd.hpp"
#include "base/result.hpp"

namespace velka::shell {

struct App;

// The page command; it waits for the network, so it runs in the background.
Result<Json> get_announcement();

// Sends a pushed announcement to the pages and, if it has something to show, pops its window up.
// That hides itself after ten seconds unless the operator has turned to it. Any thread may call.
void forward_announcement(App& app, std::string_view json);

}  // namespace velka::shell
