#include "runner/handlers/hotkey_functions.hpp"

#include <algorithm>

#include "actions/action_context.hpp"
#include "base/thread.hpp"
#include "os/window_info.hpp"
#include "overlays/focused_input.hpp"
#include "overlays/toast.hpp"
#include "radial/radial_process.hpp"
#include "runner/diagnostics.hpp"
#include "runner/handlers/hotkey.hpp"
#include "runner/handlers/hotkey_input_boxes.hpp"
#include "runner/handlers/hotkey_jobs.hpp"
#include "runner/handlers/jobs.hpp"
#include "runner/handlers/menu_items.hpp"
#include "runner/reload.hpp"
#include "state/flags.hpp"
#include "state/slots.hpp"
#include "win/uia_probe.hpp"

namespace velka::runner {
namespace {

using Call = const HotkeyCall&;
using state::log_debug;

// Lets the field take the result before the caret is moved behind it.
constexpr auto RESULT_PAUSE = 10ms;

EscPending ESC_PENDING;

// --- Switches and windows

// Gives the word for the new state.
std::string toggle(std::atomic<bool>& flag) {
    const bool on = !flag;
    flag = on;
    return on ? "开启" : "关闭";
}

void inform(std::string title, std::string body) {
    overlays::show_toast(std::move(title), std::move(body), overlays::ToastKind::Info);
}

void toggle_debug_mode(Call) {
    inform("🔧 调试模式", "已" + toggle(state::DEBUG_MODE));
}

void toggle_text_debug(Call) {
    const auto now = toggle(state::TEXT_DEBUG);
    log_line("🔧 文本调试已{}", now);
    inform("🔧 文本调试", "已" + now);
}

void toggle_auto_caps(Call) {
    const auto now = toggle(state::auto_caps);
    log_line("⌨️  自动切换大写已{}", now);
    inform("⌨️  自动切换大写", now);
}

void toggle_caps_outside(Call) {
    const auto now = toggle(state::off_safe);
    log_line("⌨️  窗口外大写状态已{}", now);
    inform("⌨️  窗口外大写", now);
}

void toggle_caps_check(Call) {
    log_line("⌨️  大写检查已{}", toggle(state::CAPS_CHECK));
}

void reload(Call) {
    log_line("🔄 [热键] 触发配置热重载");
    request_config_reload();
}

// Its samples take seconds, which the hotkeys do not wait for.
void report_status(Call) {
    log_debug("🔍 [热键] 检查系统状态");
    std::ignore = start_detached("velka-status", [] { report_process_status(); });
}

void open_window(std::string_view label, std::string_view note) {
    log_line("🔘 {}", note);
    const auto* const open = state::OPEN_WINDOW_CALLBACK.get();
    if (open == nullptr) return log_line("   (独立 exe 模式，无法打开窗口)");
    (*open)(label);
}

template <DialogKind kind>
void open_dialog(Call call) {
    open_function_dialog(call.context, call.box, kind);
}

// --- Keys sent to the target

void send_combo(Call call, WORD modifier, WORD key) {
    auto& driver = call.context.action_context->driver();
    driver.release_all_keys();
    driver.send_key_combo(modifier, key);
}

// Where the focus was as the key was matched. One that could not be judged is taken as in a field
// where that stops the hit, and as in none where a field is what lets it act; either way the log
// says why the hit did nothing.
void log_unknown_focus(Call call, std::string_view outcome) {
    if (call.hit.focus_unknown()) {
        log_line("[HotkeyGuard] 无法判断焦点是否在输入框，{} {}", outcome, call.hit.hotkey);
    }
}

bool stopped_by_field(Call call, std::string_view what) {
    if (!call.hit.may_be_in_text_field()) return false;
    log_unknown_focus(call, "忽略");
    state::log_verbose("[HotkeyGuard] 焦点在输入框，忽略 {}", what);
    return true;
}

void select_all(Call call) {
    if (!state::HOOK2_ACTIVE || !call.hit.surely_in_text_field()) {
        if (state::HOOK2_ACTIVE) log_unknown_focus(call, "不全选");
        return log_debug("[热键] Tab: 焦点不在输入框/未启用 hook2，忽略");
    }
    send_combo(call, VK_CONTROL, 'A');
    log_debug("[热键] Tab: 已全选");
}

// Opens or shuts doors and drawers through the target's own shortcut.
void swing(Call call, WORD modifier, WORD key, std::string_view note) {
    if (stopped_by_field(call, call.hit.hotkey)) return;
    send_combo(call, modifier, key);
    log_debug("[热键] {}: {}", note, call.hit.function);
}

// Reading and writing the field asks the target, so it is work for the action queue.
void calculate(Call call) {
    if (!call.hit.surely_in_text_field()) {
        log_unknown_focus(call, "按不在输入框处理");
        log_debug("[热键] 计算: 焦点不在输入框，切到计算对话框");
        return open_dialog<DialogKind::Jisuan>(call);
    }
    queue_job(call.context, "计算", [hotkey = call.hit.hotkey](const HotkeyContext& context) {
        overlays::await_compute_key(*context.uia);
        const auto value = overlays::evaluate_focused_input(*context.uia);
        if (!value) return log_debug("[热键] 计算: 跳过 {}", value.error());
        log_debug("[热键] 计算: ✅ {} → {}", hotkey, *value);
        sleep_for(RESULT_PAUSE);
        win::press_key(VK_END);
    });
}

// --- F1, F2 and Esc

bool coordinate_window_takes(const OnceSlot<std::function<bool()>>& slot, std::string_view key) {
    const auto* const forward = slot.get();
    if (forward == nullptr || !(*forward)()) return false;
    log_debug("[热键] {}: 已转发给坐标窗口", key);
    return true;
}

void repeat_last_run(const HotkeyContext& context) {
    const auto last = context.action_context->last_run.get();
    switch (last.kind) {
    case actions::RunKind::Action:
        log_debug("[热键] F1 → 分支4: 快速执行上次动作 {}（入队）", last.action_name);
        return queue_job(
            context, "快速执行动作: " + last.action_name,
            [name = last.action_name](const HotkeyContext&) { last_action_job(name); });
    case actions::RunKind::Command:
        log_debug("[热键] F1 → 分支4: 快速执行上次命令（入队）");
        return queue_job(context, "快速执行命令", quick_execute_job);
    case actions::RunKind::None:
        return log_debug("[热键] F1: 无历史操作可重放");
    }
}

void handle_f1_function(Call call) {
    if (coordinate_window_takes(state::F1_PRESSED_CALLBACK, "F1")) return;
    if (call.in_own_window) return leave_to_own_window(call.hit);

    auto& windows = *call.context.window_manager;
    const bool typing_window_open = !windows.window_classes_snapshot().capslock.empty();
    windows.classify_windows();
    if (windows.find_child_window_foreground_first() == nullptr || typing_window_open) {
        return repeat_last_run(call.context);
    }
    log_debug("[热键] F1 → 分支3: 右键回车（入队）");
    queue_job(call.context, "右键回车", f1_enter_job);
}

void show_action_library(Call call) {
    log_debug("[热键] F2: 打开动作库（圆盘）");
    const auto shown =
        call.context.radial->show(call.context.action_context, radial::MenuOpener::Hotkey);
    if (!shown) log_line("❌ 打开圆盘失败: {}", shown.error());
}

void esc_single_click_main(win::WindowManager& windows) {
    sleep_for(ESC_DOUBLE_PRESS_TIME);
    windows.classify_windows();
    if (!ESC_PENDING.take_single_press()) return;
    if (HWND child = close_child_window(windows)) {
        log_debug("[热键] ESC 单击 → 关闭子窗口 {}", os::handle_text(child));
    }
}

void handle_esc_function(Call call) {
    // A held Esc would repeat into double presses, each of which deletes a part of the design.
    if (call.hit.repeat || coordinate_window_takes(state::ESC_PRESSED_CALLBACK, "ESC")) return;
    if (call.in_own_window) return leave_to_own_window(call.hit);

    if (ESC_PENDING.completes_double_press(Clock::now())) {
        log_debug("[热键] ESC 双击 → 删除板件");
        return delete_selected_part(*call.context.action_context);
    }
    std::ignore = start_detached(
        "velka-esc", [windows = call.context.window_manager] { esc_single_click_main(*windows); });
}

// --- Work for the action queue

void queue_saved_action(Call call) {
    const std::string name(action_name_of(call.hit.function).value());
    if (state::TEXT_DEBUG) inform("动作热键", "执行: " + name);
    queue_job(call.context, "动作热键: " + name,
              [name](const HotkeyContext&) { action_hotkey_job(name); });
}

void queue_clothes_rail(Call call) {
    if (stopped_by_field(call, "衣通")) return;
    log_line("🔘 [{}] {} → 衣通（入队）", call.hit.category, call.hit.hotkey);
    queue_job(call.context, call.hit.function, clothes_rail_job);
}

void queue_batch_attribute_old_mode(Call call) {
    if (state::DIGIT_CAPTURE_ACTIVE) return log_line("[批量属性旧模式] 已激活，忽略重复触发");
    log_debug("[热键] middle+alt: 打开批量属性窗口（旧模式）");
    queue_job(call.context, "批量属性旧模式", batch_old_mode_job);
}

void queue_preset_text(Call call) {
    const std::string key(preset_key_of(call.hit.function).value());
    log_debug("[热键] {} → 输入预设文本 [{}]（入队）", call.hit.hotkey, key);
    queue_job(call.context, call.hit.function,
              [key](const HotkeyContext& context) { preset_text_job(context, key); });
}

void queue_modify_attribute(Call call) {
    log_debug("[热键] {} → 板件/修改属性（入队）", call.hit.hotkey);
    queue_job(call.context, call.hit.function, attribute_edit_job);
}

void queue_menu_item(Call call) {
    const auto* const item = find_menu_item(call.hit.function);
    log_debug("[热键] {} → {}", call.hit.hotkey, item->name);
    queue_job(call.context, call.hit.function,
              [item](const HotkeyContext& context) { menu_item_job(context, *item); });
}

void report_unimplemented(Call call) {
    log_debug("[热键] {} → {}（未实现）", call.hit.hotkey, call.hit.function);
}

// --- The table

// The test for the names of which `read` makes something.
template <auto read>
bool known_to(std::string_view function) {
    return static_cast<bool>(read(function));
}

bool any_name(std::string_view) {
    return true;
}

using enum HotkeyGuard;
using enum HeldInput;
using enum Reach;

// clang-format off
constexpr HotkeyFunction HOTKEY_FUNCTIONS[] = {
    {"切换调试模式", toggle_debug_mode, NotAsked, Kept, Velka},
    {"切换文本调试", toggle_text_debug, NotAsked, Kept, Velka},
    {"切换自动大写功能", toggle_auto_caps, NotAsked, Kept, Velka},
    {"切换窗口外大写状态", toggle_caps_outside, NotAsked, Kept, Velka},
    {"切换大写检查", toggle_caps_check, NotAsked, Kept, Velka},
    {"重载配置", reload, NotAsked, Kept, Velka},
    {"检查系统状态", report_status, NotAsked, Kept, Velka},
    {"打开热键配置窗口", [](Call) { open_window("hotkey", "[Shift+2] 打开热键配置窗口"); }, NotAsked, Kept, Velka},
    {"打开坐标窗口", [](Call) { open_window("coord", "[F4] 切换坐标窗口"); }, NotAsked, Kept, Velka},
    {"打开设置窗口", [](Call) { open_window("settings", "[Shift+3] 打开设置窗口"); }, NotAsked, Kept, Velka},
    {"打开动作窗口", [](Call) { open_window("action_creator", "打开动作窗口"); }, NotAsked, Kept, Velka},
    {"设置变速倍率", [](Call) { open_window("speed_input", "[F10] 打开变速倍率设置"); }, NotAsked, Kept, Velka},

    {known_to<action_name_of>, queue_saved_action, NotAsked, Released},

    {"自动全选", select_all, MindsFields},
    {"抽屉开合", [](Call call) { swing(call, VK_CONTROL, 'K', "O"); }, MindsFields},
    {"门板开合", [](Call call) { swing(call, VK_SHIFT, 'K', "P"); }, MindsFields},
    {"同时开合", [](Call call) { swing(call, VK_CONTROL, 'J', "L"); }, MindsFields},
    {"输入框自动计算(等号)", calculate, MindsFields},
    {"计算器/自动计算(反引号)", calculate, MindsFields},

    {"坐标捕获/快速执行", handle_f1_function, Allowed, Kept, CoordinateWindow},
    {"打开动作库", show_action_library, Allowed, Released},
    {"关闭窗口/删除操作", handle_esc_function, Allowed, Kept, CoordinateWindow},
    {"对齐对话框", open_dialog<DialogKind::Duiqi>, Allowed, Released},
    {"功能对话框", open_dialog<DialogKind::Gongneng>, Allowed, Released},

    // Most of these are menu items too, so they must stand before the row for those.
    {known_to<formula_mode_of>, open_formula_input, BlocksKeys, Released},
    {"板件纹理", open_texture_input, BlocksKeys, Released},
    {"柜体纹理", open_texture_input, BlocksKeys, Released},
    {"场景纹理", open_texture_input, BlocksKeys, Released},
    {"常用/衣通", queue_clothes_rail},
    {"预设文本", queue_batch_attribute_old_mode, BlocksKeys, Released},
    {known_to<preset_key_of>, queue_preset_text},
    {"板件/修改属性", queue_modify_attribute},

    {known_to<find_menu_item>, queue_menu_item},
    {any_name, report_unimplemented},
};
// clang-format on

}  // namespace

void leave_to_own_window(const hotkey::HotkeyHit& hit) {
    state::log_verbose("[热键] 前台是助手自己的窗口，忽略 {}", hit.hotkey);
}

const HotkeyFunction& find_hotkey_function(std::string_view function) {
    return *std::ranges::find_if(HOTKEY_FUNCTIONS, [&](const HotkeyFunction& row) {
        return row.names.test != nullptr ? row.names.test(function) : row.names.name == function;
    });
}

}  // namespace velka::runner
