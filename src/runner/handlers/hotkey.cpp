#include "runner/handlers/hotkey.hpp"

#include "actions/action_context.hpp"
#include "overlays/floating_input.hpp"
#include "runner/handlers/hotkey_functions.hpp"
#include "runner/handlers/jobs.hpp"
#include "state/flags.hpp"

namespace velka::runner {
namespace {

// Keeps hotkeys from acting on what the operator types into a field of the target. A captured
// digit that the hooks kept back reached no field, so its preset text is to stand in for it; one
// that reached a field is the operator's own text.
bool passes_guard(HotkeyGuard guard, const HotkeyCall& call) {
    const bool captured_digit =
        call.hit.category == hotkey::DIGIT_CAPTURE_CATEGORY && call.hit.kept_back;
    if (!needs_focus(guard, call.hit.hotkey) || call.box.open() || captured_digit) return true;
    // Judged as the key was matched: by now a click may have taken the focus from the field. One
    // that could not be judged may be in a field.
    if (!call.hit.may_be_in_text_field()) return true;

    const bool passes = guard_lets_through(guard, call.hit.hotkey);
    if (!passes && call.hit.focus_unknown()) {
        log_line("[HotkeyGuard] 无法判断焦点是否在输入框，拦截 {}", call.hit.hotkey);
        return false;
    }
    state::log_verbose("[HotkeyGuard] 焦点在Velka输入框，{} {}",
                       passes ? "放行特殊键" : "拦截打字键", call.hit.hotkey);
    return passes;
}

// A bare digit that the hooks kept back while a box is open would have been the box's text, had
// the box been in front; wherever the focus has gone since, it is typed into the box.
bool box_takes_kept_back_digit(const hotkey::HotkeyHit& hit, const OpenInputBox& box) {
    const bool bare_digit =
        hit.category == hotkey::DIGIT_CAPTURE_CATEGORY && hit.kept_back && hit.hotkey.size() == 1;
    if (!bare_digit || !box.open()) return false;
    state::log_debug("[热键] 拦下的数字 {} → 输入框", hit.hotkey);
    overlays::type_into_floating_input(box.hwnd, hit.hotkey);
    return true;
}

}  // namespace

// Whom the key was meant for was judged as it went down, which may be long before the focus that
// Velka follows shows the same: the hit decides by that alone.
void handle_hotkey(const hotkey::HotkeyHit& hit, const HotkeyContext& context, OpenInputBox& box) {
    if (box_takes_kept_back_digit(hit, box)) return;
    if (hit.recipient == state::Recipient::Elsewhere) {
        state::log_verbose("[热键] 焦点不在Velka，忽略 {}", hit.hotkey);
        return;
    }

    const auto& function = find_hotkey_function(hit.function);
    // What is pressed in a window of Velka's is meant for Velka, but for F1 and Esc, which reach
    // the coordinate window while it captures.
    const bool in_own_window =
        function.reach != Reach::Velka && hit.recipient == state::Recipient::Velka;
    if (in_own_window && function.reach == Reach::Target) return leave_to_own_window(hit);

    if (function.held_input == HeldInput::Released) {
        context.action_context->driver().release_all_keys();
        context.action_context->driver().release_mouse_buttons();
    }
    const HotkeyCall call{hit, context, box, in_own_window};
    if (passes_guard(function.guard, call)) function.run(call);
}

}  // namespace velka::runner
