#pragma once

#include "runner/handlers/hotkey_functions.hpp"

// The hotkey functions that open a floating input at the cursor, in place of one that is open.
namespace velka::runner {

// For a function that has a formula mode.
void open_formula_input(const HotkeyCall& call);
// For a function that names the menu item of a texture dialog.
void open_texture_input(const HotkeyCall& call);

}  // namespace velka::runner
