#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace velka::win {
class UiaProbe;
}

namespace velka::overlays {

// Replaces the arithmetic in the text box that has the keyboard focus with its result, and gives
// that. On failure the box is as it was. Any thread may call it.
Result<std::string> evaluate_focused_input(const win::UiaProbe& uia);

// A hotkey is heard before its key reaches the box, where it would land in front of the result.
// This waits until the focused box holds a "=" or a backquote, for a moment at most.
void await_compute_key(const win::UiaProbe& uia);

// The result for a box that holds `text`, which may end in the key that asked for it.
Result<std::string> evaluate_box_text(std::string_view text);

}  // namespace velka::overlays
