#pragma once

#include <string_view>

#include "runner/handlers/context.hpp"

namespace velka::actions {
struct MenuItem;
}

// What hotkey functions put on the action queue. Failures end in the log.
namespace velka::runner {

void menu_item_job(const HotkeyContext& context, const actions::MenuItem& item);
// Adds a clothes rail and confirms its dialog.
void clothes_rail_job(const HotkeyContext& context);
// Opens the panel's attribute window and, if so configured, moves it beside the cursor.
void attribute_edit_job(const HotkeyContext& context);

// Opens the batch-attribute window; while that is up, digit keys stand for their preset texts.
void batch_old_mode_job(const HotkeyContext& context);
// Enters one preset text into the batch-attribute window and closes it.
void preset_text_job(const HotkeyContext& context, std::string_view key);

// Confirms the target's child window.
void f1_enter_job(const HotkeyContext& context);
// Applies the newest formula line again.
void quick_execute_job(const HotkeyContext& context);

// Both run a saved action. When it cannot be loaded, the second also tells the operator.
void last_action_job(std::string_view name);
void action_hotkey_job(std::string_view name);

}  // namespace velka::runner
