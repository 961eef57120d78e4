#pragma once

#include <string_view>

#include "base/json_fwd.hpp"
#include "base/result.hpp"

namespace velka::shell {

struct App;

// What the pop-up's timer does when it looks at the window.
enum class PopupLook {
    Wait,      // nobody has turned to it yet, and its time is not up
    TurnedTo,  // the operator has turned to it in time: it stays, and that is noted
    Leave,     // hidden or closed by other means, or in use when its time is up: it stays as it is
    Hide,
};
PopupLook look_at_popup(bool focused, bool visible, bool due);

// The page command; it waits for the network, so it runs in the background.
Result<Json> get_announcement();

// Sends a pushed announcement to the pages and, if it has something to show, pops its window up.
// That hides itself after ten seconds unless the operator has turned to it. Any thread may call.
void forward_announcement(App& app, std::string_view json);

}  // namespace velka::shell
