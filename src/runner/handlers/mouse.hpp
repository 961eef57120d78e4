#pragma once

#include <optional>
#include <string_view>

#include "mouse/gesture.hpp"
#include "runner/handlers/context.hpp"

namespace velka::runner {

// What a gesture does. Runs on the engine thread; whatever clicks or types goes to the action
// queue.
void handle_mouse_gesture(mouse::MouseGesture gesture, const HotkeyContext& context);

// Whether the target's control under a named coordinate is enabled. Nothing when there is no such
// coordinate or control, or when an arrow's coordinate lies on something else. It never clicks.
std::optional<bool> uia_named_coordinate_enabled(const win::UiaProbe& uia,
                                                 const actions::ActionContext& context,
                                                 std::string_view name);

}  // namespace velka::runner
