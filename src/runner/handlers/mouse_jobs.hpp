#pragma once

#include <string_view>

#include "runner/handlers/context.hpp"

// What gestures put on the action queue.
namespace velka::runner {

// A saved action named after a chord, and the list that opens where there is none.
struct ChordAction {
    std::string_view name;
    DialogKind dialog;
    std::string_view dialog_title;
};

// One side's Alt+click, and the toolbar arrow that it works.
struct AltClick {
    std::string_view name;
    std::string_view arrow;
};

// Deletes the selected part or, when there is none to delete, closes the child window.
void x1_short_job(const HotkeyContext& context);
void right_enter_job(const HotkeyContext& context);
// Confirms the child window or, when there is none, scrolls the toolbar.
void alt_click_job(const HotkeyContext& context, const AltClick& click);
void chord_job(const HotkeyContext& context, const ChordAction& chord);
// Clicks one of the align buttons at the far end of the 板件 menu's toolbar.
void x2_combo_job(const HotkeyContext& context, std::string_view label);

// X1 is the operator's way out of a frozen pointer.
void clear_leftover_mouse_block();

}  // namespace velka::runner
