#include "runner/handlers/hotkey_input_boxes.hpp"

#include "actions/action_context.hpp"
#include "base/thread.hpp"
#include "config/coordinates.hpp"
#include "overlays/floating_input.hpp"
#include "runner/handlers/hotkey.hpp"
#include "runner/handlers/menu_items.hpp"
#include "runner/handlers/texture_search.hpp"
#include "state/flags.hpp"

namespace velka::runner {
namespace {

constexpr int CURSOR_OFFSET = 20;
constexpr auto FOCUS_KEEPING_TIME = 1s;
constexpr auto CAPS_OFF_DELAY = 100ms;

// As log lines name them, in the order of the enumerators.
constexpr std::string_view DIALOG_KIND_NAMES[] = {"Gongneng", "Duiqi", "Jisuan"};
constexpr std::string_view FORMULA_MODE_NAMES[] = {"Left", "Right", "Middle"};

void close_input_box(OpenInputBox& box) {
    if (!box.open()) return;
    overlays::destroy_floating_input(std::exchange(box, {}).hwnd);
    state::OVERLAY_ACTIVE = false;
}

Result<> open_input_box(const HotkeyContext& context, OpenInputBox& box,
                        std::unique_ptr<overlays::InputMode> mode) {
    close_input_box(box);
    const auto window = overlays::create_floating_input(std::move(mode));
    if (!window) return fail(window.error());

    const POINT cursor = win::cursor_pos();
    overlays::show_floating_input_at(*window, cursor.x + CURSOR_OFFSET, cursor.y + CURSOR_OFFSET);
    overlays::set_floating_input_alpha(*window,
                                       context.action_context->coordinate_profile()->dialog_alpha);
    box = {*window, Clock::now() + FOCUS_KEEPING_TIME};
    return {};
}

// Texture names are typed through the input method, which Caps Lock would bypass.
void caps_off_thread() {
    sleep_for(CAPS_OFF_DELAY);
    win::set_caps_lock(false);
}

}  // namespace

void open_function_dialog(const HotkeyContext& context, OpenInputBox& box, DialogKind kind) {
    if (box.open()) {
        close_input_box(box);
        return state::log_debug("[热键] 功能对话框: 关闭已存在的输入框");
    }
    const auto opened =
        open_input_box(context, box, overlays::create_function_input(context.action_context, kind));
    if (!opened) return state::log_debug("[热键] ❌ 创建功能输入框失败: {}", opened.error());
    state::log_debug("[热键] 功能对话框: {} 已打开", DIALOG_KIND_NAMES[static_cast<int>(kind)]);
}

void open_formula_input(const HotkeyCall& call) {
    const auto& [hit, context, box] = call;
    const auto mode = formula_mode_of(hit.function).value();
    const auto opened =
        open_input_box(context, box, overlays::create_formula_input(context.action_context, mode));
    if (!opened) return log_line("❌ 创建输入框失败: {}", opened.error());

    const auto prefill = formula_prefill_of(hit.function);
    overlays::set_floating_input_text(box.hwnd, fmt::format("{}|", prefill));
    state::log_debug("🔘 [{}] {} → 弹输入框 (前缀={}, 预填=Some(\"{}\"))", hit.category,
                     hit.function, FORMULA_MODE_NAMES[static_cast<int>(mode)], prefill);
}

void open_texture_input(const HotkeyCall& call) {
    const auto& [hit, context, box] = call;
    const auto opened = open_input_box(
        context, box,
        create_texture_search_input(context.action_context, *find_menu_item(hit.function)));
    if (!opened) return log_line("❌ 创建纹理输入框失败: {}", opened.error());

    std::ignore = start_detached("velka-caps-off", caps_off_thread);
    state::log_debug("🔘 [{}] {} → 弹纹理输入框", hit.category, hit.function);
}

}  // namespace velka::runner
