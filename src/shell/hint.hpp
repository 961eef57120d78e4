#pragma once

#include <string_view>

#include "shell/page_window.hpp"

// The bubble beside the cursor that names the next coordinate during automatic capture.
namespace velka::shell {

struct HintPlacement {
    POINT position;
    // The window lies left of, or above, the cursor; the page keeps the bubble at the near corner.
    bool flip_x;
    bool flip_y;
};

HintPlacement compute_hint_position(POINT cursor, SIZE window, const RECT& work_area);

// The window follows the cursor until it is hidden.
void start_hint(PageWindow& window, std::string_view text);
void stop_hint(const PageWindow& window);

}  // namespace velka::shell
