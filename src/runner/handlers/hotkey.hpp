#pragma once

#include "runner/handlers/context.hpp"

namespace velka::hotkey {
struct HotkeyHit;
}

// What a hotkey does. Both functions run on the engine thread and return quickly: whatever clicks
// through the target's menus or waits for a window goes to the action queue.
namespace velka::runner {

void handle_hotkey(const hotkey::HotkeyHit& hit, const HotkeyContext& context, OpenInputBox& box);

// Opens the function list of that kind; while any input box is open, closes that instead.
void open_function_dialog(const HotkeyContext& context, OpenInputBox& box, DialogKind kind);

}  // namespace velka::runner
