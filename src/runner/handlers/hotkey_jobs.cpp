/*
 * Drives the target's menus, dialogs and keyboard for the hotkey functions. Most jobs click a menu
 * entry through the action context, give the dialog a fixed wait or poll for its window, and then
 * send keys to it or move, confirm or close it. Work that goes on after a job has returned runs on
 * detached threads, which hold what they need by value or own it, as they may outlive the call.
 * The old batch mode shares DIGIT_CAPTURE_ACTIVE with the rest of the program: it is set while
 * digit keys are captured, and clearing it ends the watch.
 */
#include "runner/handlers/hotkey_jobs.hpp"

#include "actions/action_context.hpp"
#include "actions/attribute_batch.hpp"
#include "actions/saved_action.hpp"
#include "base/thread.hpp"
#include "config/coordinates.hpp"
#include "hotkey/hooks.hpp"
#include "os/window_info.hpp"
#include "overlays/toast.hpp"
#include "runner/handlers/jobs.hpp"
#include "runner/handlers/menu_items.hpp"
#include "state/flags.hpp"

namespace velka::runner {
namespace {

constexpr auto CLOTHES_RAIL_DIALOG_WAIT = 200ms;

constexpr auto ATTRIBUTE_WINDOW_PATIENCE = 500ms;
constexpr auto ATTRIBUTE_WINDOW_POLL = 20ms;

constexpr std::string_view BATCH_ITEM = "板件/批量修改属性";
constexpr auto BATCH_WINDOW_PATIENCE = 2s;
constexpr auto BATCH_WINDOW_POLL = 50ms;
// Upper bound for a capture whose window stays visible and whose flag stays set: five minutes,
// which is at most 1500 polls of 200 ms.
constexpr auto LONGEST_DIGIT_CAPTURE = 300s;
constexpr auto DIGIT_CAPTURE_POLL = 200ms;

constexpr auto PRESET_DIALOG_WAIT = 300ms;
constexpr int TABS_TO_PRESET_FIELD = 3;
constexpr auto TAB_PAUSE = 50ms;
constexpr auto PRESET_CLOSE_WAIT = 100ms;

void log_failure(const CommonError& error) {
    log_line("   ❌ {}", error);
}

// The name has to be one that find_menu_item knows: it gives null for others, and its result is
// dereferenced here.
Result<> click_item(const HotkeyContext& context, std::string_view name) {
    return context.action_context->click_menu_item(*find_menu_item(name));
}

// Searches at once, then after every pause; null when no window came in time.
template <typename Search>
HWND wait_for_window(Clock::duration patience, Clock::duration pause, Search search) {
    // The time that the search itself takes counts against the patience, so 500 ms with pauses of
    // 20 ms allows at most 25 searches. With a patience of zero there is not even a first one.
    for (const auto deadline = Clock::now() + patience; Clock::now() < deadline; sleep_for(pause)) {
        if (HWND window = search()) return window;
    }
    return nullptr;
}

void place_attribute_window_main(win::WindowManager& windows) {
    HWND window = wait_for_window(ATTRIBUTE_WINDOW_PATIENCE, ATTRIBUTE_WINDOW_POLL,
                                  [&] { return windows.find_child_window_foreground_first(); });
    // The 500 ms in this text is written out by hand and has to follow ATTRIBUTE_WINDOW_PATIENCE.
    if (window == nullptr) return log_line("[修改属性] 500ms 内未找到子窗口，跳过");
    log_line("[修改属性] 挪窗口 {} 到鼠标右侧", os::handle_text(window));
    // The window belongs to the target, which may have closed it since it was found.
    if (IsWindow(window)) windows.place_window_right_of_cursor(window);
}

// While it lives, digit keys are hits for their preset texts and are kept from the target.
class DigitCapture {
public:
    DigitCapture() {
        state::DIGIT_CAPTURE_ACTIVE = true;
        for_each_digit_key(hotkey::block_key);
    }
    // A copy would unblock the keys on its own destruction while the other object still relied on
    // them.
    DigitCapture(const DigitCapture&) = delete;
    DigitCapture& operator=(const DigitCapture&) = delete;
    ~DigitCapture() {
        state::DIGIT_CAPTURE_ACTIVE = false;
        for_each_digit_key(hotkey::unblock_key);
        log_line("[批量属性旧模式] 窗口关闭，已清理（标志 + 拦截键）");
    }

private:
    // Visits the digit row and the number pad, twenty keys in all: digit 3 gives 0x33, the key
    // '3', and 0x63, VK_NUMPAD3. Blocking and unblocking share this loop, so the keys released are
    // the same ones that were taken.
    static void for_each_digit_key(void (*visit)(std::uint8_t key)) {
        for (std::uint8_t digit = 0; digit <= 9; ++digit) {
            visit('0' + digit);
            visit(VK_NUMPAD0 + digit);
        }
    }
};

// Returns when the capture is to end.
void batch_old_mode_watch_main(HWND window) {
    const auto deadline = Clock::now() + LONGEST_DIGIT_CAPTURE;
    // The first check comes after a pause, so a capture lasts at least 200 ms. After that,
    // whichever comes first ends it: the flag cleared from elsewhere, the window hidden or
    // destroyed, or the deadline.
    do {
        sleep_for(DIGIT_CAPTURE_POLL);
    } while (state::DIGIT_CAPTURE_ACTIVE && IsWindowVisible(window) && Clock::now() < deadline);
}

void press_tab(int times) {
    for (int pressed = 0; pressed < times; ++pressed) {
        win::press_key(VK_TAB);
        // Also runs after the last Tab, so that the target has time to move its focus before the
        // text or Return that follows.
        sleep_for(TAB_PAUSE);
    }
}

Result<> enter_preset_text(actions::ActionContext& actions, std::string_view text) {
    press_tab(TABS_TO_PRESET_FIELD);
    // Leaving here keeps Return from being pressed, so a dialog without the text is not confirmed.
    if (!actions.driver().input_text_via_clipboard(text, true, win::Caret::Stay)) {
        return fail("写入剪贴板失败");
    }
    // The number of Tabs from the text field onward depends on the coordinate profile; with zero,
    // Return follows the text directly.
    press_tab(actions.coordinate_profile()->preset_text_tab_count);
    win::press_key(VK_RETURN);
    return {};
}

bool run_named_action(std::string_view name) {
    if (actions::run_combo_action(name)) return true;
    log_line("   ❌ 找不到 actions/{}.json", name);
    return false;
}

}  // namespace

void menu_item_job(const HotkeyContext& context, const actions::MenuItem& item) {
    const auto clicked = context.action_context->click_menu_item(item);
    if (!clicked) log_failure(clicked.error());
}

void clothes_rail_job(const HotkeyContext& context) {
    // A failed click ends the job, since Space and Return are sent to the keyboard focus and not
    // to a particular window.
    if (const auto clicked = click_item(context, "常用/衣通"); !clicked) {
        return log_failure(clicked.error());
    }
    sleep_for(CLOTHES_RAIL_DIALOG_WAIT);
    win::press_key(VK_SPACE);
    win::press_key(VK_RETURN);
    context.action_context->forget_open_menu();
}

void attribute_edit_job(const HotkeyContext& context) {
    std::ignore = click_item(context, "板件/修改属性");
    context.action_context->forget_open_menu();
    if (!state::CENTER_ATTRIBUTE_WINDOW) return;
    // Waiting for the window can take half a second, so it is done off the action queue. The
    // thread gets its own copy of the manager's handle, because the context is a reference that
    // may be gone by then.
    std::ignore = start_detached("velka-place-window", [windows = context.window_manager] {
        place_attribute_window_main(*windows);
    });
}

void batch_old_mode_job(const HotkeyContext& context) {
    // The outcome of the click is not looked at: the search below decides, so a window that is
    // already up is captured too.
    std::ignore = click_item(context, BATCH_ITEM);
    HWND window = wait_for_window(BATCH_WINDOW_PATIENCE, BATCH_WINDOW_POLL, [&] {
        context.window_manager->classify_windows();
        return context.window_manager->find_child_window_foreground_first();
    });
    if (window == nullptr) return log_line("[批量属性旧模式] ⚠️ 2 秒内窗口未出现，取消");

    // Held by pointer because DigitCapture cannot be copied or moved, while the thread's closure
    // has to own it. The keys are released when that closure is destroyed, after the watch has
    // returned.
    auto capture = std::make_unique<DigitCapture>();
    // While the mouse is polled, the hooks keep no key from the target.
    if (context.mouse_config->get()->hook_mode()) {
        log_line("[批量属性旧模式] ✅ 窗口活跃，已拦截数字键（0~9）");
    } else {
        log_line("[批量属性旧模式] ⚠️ 无 hook（polling 模式），数字键将透传到 EDIT");
    }
    std::ignore = start_detached("velka-digit-capture", [capture = std::move(capture), window] {
        batch_old_mode_watch_main(window);
    });
}

void preset_text_job(const HotkeyContext& context, std::string_view key) {
    // After a failure the keys below would go to whatever has the focus.
    if (const auto clicked = click_item(context, BATCH_ITEM); !clicked)
        return log_failure(clicked.error());
    sleep_for(PRESET_DIALOG_WAIT);

    // Kept in a local until the text has been entered, because the entry found below points into
    // this map.
    const auto presets = context.action_context->key_presets.get();
    // An unknown key is logged and the job still goes on to close the window it opened; a
    // clipboard failure returns early and leaves that window open.
    if (const auto preset = presets->find(key); preset == presets->end()) {
        log_line("   ❌ 预设文本不存在: key={}", key);
    } else if (const auto entered = enter_preset_text(*context.action_context, preset->second);
               !entered) {
        return log_failure(entered.error());
    }
    sleep_for(PRESET_CLOSE_WAIT);
    close_child_window(*context.window_manager);
}

void f1_enter_job(const HotkeyContext& context) {
    context.window_manager->classify_windows();
    HWND child = context.window_manager->find_child_window_foreground_first();
    if (child == nullptr) return;
    log_line("[右键回车] 找到子窗口 {}，激活并回车", os::handle_text(child));
    confirm_window(context, child);
}

void quick_execute_job(const HotkeyContext& context) {
    const auto history = context.action_context->formula_history.get();
    // The newest line is at the back, and an empty history has to be ruled out before back() may
    // be called.
    const auto applied =
        history.empty() ? fail("没有可执行的历史记录")
                        : actions::apply_attribute_batch(history.back(), *context.action_context);
    if (!applied) return log_failure(applied.error());
    log_line("   ✅ 快速执行完成");
}

void last_action_job(std::string_view name) {
    run_named_action(name);
}

void action_hotkey_job(std::string_view name) {
    if (run_named_action(name)) return;
    overlays::show_toast("动作不存在", fmt::format("actions/{}.json", name),
                         overlays::ToastKind::Warning);
}

}  // namespace velka::runner
