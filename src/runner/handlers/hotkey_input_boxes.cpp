#include "runner/handlers/hotkey_input_boxes.hpp"

#include "actions/action_context.hpp"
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
constexpr UINT_PTR CAPS_OFF_TIMER = 0xCA95;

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

// Texture names are typed through the input method, which Caps Lock would bypass. This is a timer
// of the box because its thread, having the focus, knows the state; a new thread may not.
void CALLBACK switch_caps_off(HWND box, UINT, UINT_PTR timer, DWORD) {
    KillTimer(box, timer);
    if ((GetKeyState(VK_CAPITAL) & 1) != 0) win::press_key(VK_CAPITAL);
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
    const auto& [hit, context, box, in_own_window] = call;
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
    const auto& [hit, context, box, in_own_window] = call;
    const auto opened = open_input_box(
        context, box,
        create_texture_search_input(context.action_context, *find_menu_item(hit.function)));
    if (!opened) return log_line("❌ 创建纹理输入框失败: {}", opened.error());

    SetTimer(box.hwnd, CAPS_OFF_TIMER, CAPS_OFF_DELAY.count(), switch_caps_off);
    state::log_debug("🔘 [{}] {} → 弹纹理输入框", hit.category, hit.function);
}

}  // namespace velka::runner
