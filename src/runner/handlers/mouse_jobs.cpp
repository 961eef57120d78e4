#include "runner/handlers/mouse_jobs.hpp"

#include "actions/action_context.hpp"
#include "actions/mouse_block.hpp"
#include "actions/saved_action.hpp"
#include "runner/handlers/jobs.hpp"
#include "runner/handlers/mouse.hpp"
#include "state/flags.hpp"
#include "win/uia_probe.hpp"

namespace velka::runner {
namespace {

using state::log_debug;

constexpr auto PAUSE_BEFORE_MINIMISING = 150ms;
constexpr auto PAUSE_AFTER_PAGING = 100ms;
constexpr auto PAUSE_AFTER_ALIGNING = 50ms;

// Toolbar buttons slide under an arrow's place when that arrow is not shown.
constexpr std::pair<std::string_view, std::string_view> ARROW_AUTOMATION_IDS[] = {
    {"箭头左", "LineLeft"},
    {"箭头右", "LineRight"},
};

void minimise_child_window(win::WindowManager& windows) {
    sleep_for(PAUSE_BEFORE_MINIMISING);
    if (HWND child = windows.find_child_window_foreground_first()) {
        log_debug("[鼠标] X1: 最小化子窗口 {}", os::handle_text(child));
        ShowWindow(child, SW_MINIMIZE);
    }
}

Result<> click_align_button(actions::ActionContext& actions, std::string_view label) {
    constexpr std::string_view MENU = "菜单_板件";
    if (actions.open_menu() != MENU) {
        if (auto opened = actions.click_named_coordinate(MENU); !opened) return opened;
        sleep_for(actions.menu_wait.load());
    }
    std::ignore = actions.click_arrow("箭头右");
    sleep_for(PAUSE_AFTER_PAGING);
    if (auto clicked = actions.click_named_coordinate(label); !clicked) return clicked;
    sleep_for(PAUSE_AFTER_ALIGNING);
    std::ignore = actions.click_arrow("箭头左");
    return {};
}

void log_failure(const Result<>& result) {
    if (!result) log_debug("[鼠标] ❌ {}", result.error());
}

}  // namespace

std::optional<bool> uia_named_coordinate_enabled(const win::UiaProbe& uia,
                                                 const actions::ActionContext& context,
                                                 std::string_view name) {
    const auto point = context.named_point(name);
    if (!point) return std::nullopt;
    const auto on_screen = win::client_to_screen(context.current_target_hwnd(), *point);
    if (!on_screen) return std::nullopt;
    const auto element = uia.element_from_point(*on_screen);
    if (!element) return std::nullopt;

    for (const auto& [arrow, id] : ARROW_AUTOMATION_IDS) {
        if (name == arrow && element->automation_id() != id) return std::nullopt;
    }
    return element->is_enabled();
}

void clear_leftover_mouse_block() {
    if (!actions::lift_mouse_block()) return;
    log_debug("[鼠标] X1: 检测到遗留的物理鼠标拦截 → 清除");
    sleep_for(actions::MOUSE_UNBLOCK_PAUSE);
}

void x1_short_job(const HotkeyContext& context) {
    clear_leftover_mouse_block();
    auto& windows = *context.window_manager;
    windows.classify_windows();
    const auto classes = windows.window_classes_snapshot();
    if (!classes.exclude.empty()) return;

    if (uia_named_coordinate_enabled(*context.uia, *context.action_context, "常用_删除") == true) {
        log_debug("[鼠标] X1: 删除按钮可用 → 删板件");
        delete_selected_part(*context.action_context);
        if (!classes.main.empty()) minimise_child_window(windows);
    } else if (!classes.main.empty()) {
        log_debug("[鼠标] X1: 删除按钮灰 → 关闭子窗口");
        close_child_window(windows);
    }
}

void right_enter_job(const HotkeyContext& context) {
    context.window_manager->classify_windows();
    if (HWND child = context.window_manager->find_child_window_foreground_first()) {
        log_debug("[鼠标] 右键回车: 找到子窗口 {}，激活并回车", os::handle_text(child));
        confirm_window(context, child);
    }
}

void alt_click_job(const HotkeyContext& context, const AltClick& click) {
    if (context.window_manager->window_classes_snapshot().main.empty()) {
        log_debug("[鼠标] {}: 无子窗口 → {} ×100", click.name, click.arrow);
        log_failure(context.action_context->click_arrow(click.arrow));
    } else if (HWND child = context.window_manager->find_child_window_foreground_first()) {
        log_debug("[鼠标] {}: 有子窗口 {}，激活+回车", click.name, os::handle_text(child));
        confirm_window(context, child);
    }
}

void chord_job(const HotkeyContext& context, const ChordAction& chord) {
    if (actions::run_combo_action(chord.name)) return;
    state::log_verbose("[组合键] 无 actions/{}.json → 请求主线程打开{}对话框", chord.name,
                       chord.dialog_title);
    context.dialog_sender.send(chord.dialog);
}

void x2_combo_job(const HotkeyContext& context, std::string_view label) {
    log_failure(click_align_button(*context.action_context, label));
    context.action_context->forget_open_menu();
}

}  // namespace velka::runner
