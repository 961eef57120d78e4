#include "runner/handlers/jobs.hpp"

#include "actions/action_context.hpp"
#include "base/log.hpp"
#include "runner/handlers/menu_items.hpp"

namespace velka::runner {

void queue_job(const HotkeyContext& context, std::string name,
               std::function<void(const HotkeyContext& context)> job) {
    if (const auto queue = context.action_context->action_queue.get()) {
        queue->submit(std::move(name), [context, job = std::move(job)] { job(context); });
    }
}

void delete_selected_part(actions::ActionContext& actions) {
    // Without the click, Enter would confirm whatever has the focus.
    if (const auto clicked = actions.click_menu_item(*find_menu_item("常用/删除"))) {
        win::press_key(VK_RETURN);
    } else {
        log_line("   ❌ {}", clicked.error());
    }
    actions.forget_open_menu();
}

void confirm_window(const HotkeyContext& context, HWND window) {
    context.window_manager->activate_with_fallback(window);
    // The hooks hear a click before the target does, so the click that asked for this may only now
    // have brought the window under it to the front.
    if (GetForegroundWindow() != window) context.window_manager->activate_with_fallback(window);
    mouse::send_enter(window, context.mouse_config->get()->enter_by_message);
}

HWND close_child_window(win::WindowManager& windows) {
    HWND child = windows.find_child_window_foreground_first();
    if (child != nullptr) PostMessageW(child, WM_CLOSE, 0, 0);
    return child;
}

}  // namespace velka::runner
