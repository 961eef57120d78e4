#pragma once

#include <optional>
#include <string>

#include "shell/app.hpp"
#include "shell/commands/command.hpp"

// The commands of the action creator. After each change the pages are sent "creator-updated" with
// CreatorState::snapshot.
namespace velka::shell {

// The capture hook runs from the opening of the creator's window to its closing.
void start_capturing(App& app);
void stop_capturing(App& app);

void emit_creator_updated(App& app);
// The operator's next click in another program is recorded, and the new steps then run once, so
// that the target is where the next step expects it. Esc cancels: "action-capture-cancelled".
void begin_action_capture(App& app, Capture capture);

// A command that only calls this member of CreatorState.
template <void (CreatorState::*Edit)()>
void creator_edit(App& app) {
    (app.creator.*Edit)();
    emit_creator_updated(app);
}

// A command that begins a capture which needs no arguments.
template <CaptureKind Kind>
void creator_capture(App& app) {
    begin_action_capture(app, {Kind});
}

// `mode` is "先清空再输入", "在数字前输入" or "在数字后输入"; a paste type is the same with "粘贴".
void creator_add_input(App& app, const std::string& text, const std::string& mode);
void creator_add_calc_input(App& app, const std::string& text, const std::string& mode);
void creator_add_paste(App& app, const std::string& paste_type);
// "全选并清空", "全选并复制" or "全选并剪切".
void creator_add_edit(App& app, const std::string& action);
void creator_add_delay(App& app, double seconds);

Json creator_get_state(const App& app);
void creator_new(App& app, const std::string& name);
void creator_set_name(App& app, const std::string& name);
void creator_select(App& app, int index);
Result<bool> creator_toggle_insert(App& app);
// The one change that sends no event. Like the name, the hotkey is checked on saving.
void creator_set_hotkey(App& app, const std::optional<std::string>& hotkey);

// Answers at once. The window is hidden during the run; its outcome arrives as the status.
Result<> creator_execute(App& app);
// The hotkey is saved in the action's file, and works when this returns.
Result<> creator_save(App& app);
Result<> creator_load(App& app, const FileName& name);

}  // namespace velka::shell
