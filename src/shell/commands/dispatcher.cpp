#include "shell/commands/dispatcher.hpp"

#include <algorithm>

#include "base/thread.hpp"
#include "shell/announcements.hpp"
#include "shell/app.hpp"
#include "shell/commands/action.hpp"
#include "shell/commands/coord.hpp"
#include "shell/commands/creator.hpp"
#include "shell/commands/dxf.hpp"
#include "shell/commands/hotkey.hpp"
#include "shell/commands/window.hpp"
#include "shell/page_window.hpp"

namespace velka::shell {
namespace {

// For a body that may wait (for the network, a bridge, a conversion): it runs on a worker, so that
// the windows go on answering meanwhile. It cannot take its window, and of App it may use only what
// is safe from any thread; what it has for the windows goes through App::ui.
Command in_background(CommandOf<false> command, PageWorker App::* worker = &App::page_worker) {
    command.worker = worker;
    return command;
}

// All that a page can ask of the program: the name, the body and the keys of its arguments.
const std::vector<Command>& commands() {
    static const std::vector<Command> table = {
        command("get_hotkeys", get_hotkeys),
        command("save_hotkeys", save_hotkeys, "content"),
        command("export_hotkeys", export_hotkeys, "content"),
        command("get_hotkeys_default", get_hotkeys_default),
        command("get_preset_texts", get_preset_texts),
        command("set_preset_texts", set_preset_texts, "content"),

        command("get_user_speed_factor", get_user_speed_factor),
        in_background(command("set_user_speed_factor", set_user_speed_factor, "factor")),
        command("list_actions", list_actions),
        command("load_action", load_action, "name"),
        command("get_action_hotkey", get_action_hotkey, "name"),
        command("start_hotkey_capture", start_hotkey_capture),
        command("stop_hotkey_capture", stop_hotkey_capture),
        command("save_action_with_hotkey", save_action_with_hotkey, "name", "actions", "hotkey"),
        command("delete_action_with_hotkey", delete_action_with_hotkey, "name"),

        command("get_profile", get_profile),
        command("find_target", find_target),
        command("activate_target", activate_target),
        command("capture_coordinate", capture_coordinate, "name"),
        command("test_coordinate", test_coordinate, "name"),
        command("set_coordinate", set_coordinate, "name", "coord"),
        command("clear_coordinate", clear_coordinate, "name"),
        command("clear_all_coordinates", clear_all_coordinates),
        command("set_cycle_patterns", set_cycle_patterns, "patterns"),
        command("set_preset_text_tab_count", set_preset_text_tab_count, "n"),
        command("set_dialog_alpha", set_dialog_alpha, "alpha"),
        command("set_click_settings", set_click_settings, "settings"),
        command("set_marker_size", set_marker_size, "size"),
        command("save_profile", save_profile),
        command("list_profiles", list_profiles),
        command("save_as_profile", save_as_profile, "name"),
        command("load_profile", load_profile, "name"),
        command("delete_profile", delete_profile, "name"),

        command("creator_get_state", creator_get_state),
        command("creator_new", creator_new, "name"),
        command("creator_set_name", creator_set_name, "name"),
        command("creator_add_click", creator_capture<CaptureKind::Click>),
        command("creator_add_ctrl_click", creator_capture<CaptureKind::CtrlClick>),
        command("creator_add_drag_start", creator_capture<CaptureKind::Drag>),
        command("creator_add_paste_direct", creator_capture<CaptureKind::PasteDirect>),
        command("creator_add_input", creator_add_input, "text", "mode"),
        command("creator_add_calc_input", creator_add_calc_input, "text", "mode"),
        command("creator_add_paste", creator_add_paste, "pasteType"),
        command("creator_add_edit", creator_add_edit, "action"),
        command("creator_cancel_capture", creator_edit<&CreatorState::cancel_capture>),
        command("creator_add_delay", creator_add_delay, "seconds"),
        command("creator_add_arrow_left", creator_edit<&CreatorState::add_arrow_left>),
        command("creator_add_arrow_right", creator_edit<&CreatorState::add_arrow_right>),
        command("creator_add_select_all", creator_edit<&CreatorState::add_select_all>),
        command("creator_add_auto_calc", creator_edit<&CreatorState::add_auto_calc>),
        command("creator_select", creator_select, "index"),
        command("creator_delete", creator_edit<&CreatorState::delete_selected>),
        command("creator_clear", creator_edit<&CreatorState::clear>),
        command("creator_undo", creator_edit<&CreatorState::undo>),
        command("creator_move_up", creator_edit<&CreatorState::move_up>),
        command("creator_move_down", creator_edit<&CreatorState::move_down>),
        command("creator_toggle_insert", creator_toggle_insert),
        command("creator_set_hotkey", creator_set_hotkey, "hotkey"),
        command("creator_execute", creator_execute),
        command("creator_save", creator_save),
        command("creator_load", creator_load, "name"),
        command("creator_list_actions", list_actions),

        command("get_dxf_config", get_dxf_config),
        command("set_dxf_config", set_dxf_config, "config"),
        in_background(command("dxf_scan_now", dxf_scan_now), &App::drawing_worker),
        command("dxf_clear_processed", dxf_clear_processed),
        command("dxf_pick_dir", dxf_pick_dir, "initialDir"),
        command("get_target_dxf_dir", get_target_dxf_dir),

        in_background(command("get_announcement", get_announcement)),

        command("set_always_on_top", set_always_on_top, "on"),
        command("set_speed_input_expanded", set_speed_input_expanded, "expanded"),
        command("is_velka_foreground", is_velka_foreground),
        command("get_initial_tab", get_initial_tab),
        command("set_main_visible", set_main_visible, "visible"),
        command("close_coord_window", close_coord_window),
        command("close_hotkey_window", close_hotkey_window),
        command("save_window_position", save_window_position, "label", "x", "y", "w", "h"),
        command("load_window_position", load_window_position, "label"),
        command("get_default_api_url", get_default_api_url),
        command("show_hint", show_hint, "text"),
        command("hide_hint", hide_hint),

        // Behind the bridge's `velka.window`.
        command("window.close", close_own_window),
        command("window.outer_position", own_outer_position),
        command("window.inner_size", own_inner_size),
    };
    return table;
}

Json reply_to(const Json& request, const Result<Json>& answer) {
    if (answer) return {{"id", member(request, "id")}, {"result", *answer}};
    return {{"id", member(request, "id")}, {"error", answer.error().detail}};
}

}  // namespace

Result<Json> invoke_handler(const Call& call) {
    const auto row = std::ranges::find(commands(), call.command, &Command::name);
    if (row == commands().end()) return fail("命令 {} 不存在", call.command);
    Result<Json> answer = fail("命令 {} 执行异常", call.command);
    run_guarded(call.command, [&] { answer = row->run(call); });
    return answer;
}

void answer_page_call(App& app, PageWindow& window, const std::string& message) {
    const auto request = parse_json(message);
    if (!request) return;
    const auto name = text_member(*request, "command");
    if (!name) return;

    const auto row = std::ranges::find(commands(), *name, &Command::name);
    if (row == commands().end() || row->worker == nullptr) {
        return window.send(
            reply_to(*request, invoke_handler({app, &window, *name, member(*request, "args")})));
    }
    (app.*row->worker)
        .post([&app, name = *name, request = *request, caller = window.weak_from_this()] {
            const auto answer = invoke_handler({app, nullptr, name, member(request, "args")});
            app.ui.post([caller, reply = reply_to(request, answer)] {
                if (const auto still_open = caller.lock()) still_open->send(reply);
            });
        });
}

}  // namespace velka::shell
