#include "actions/steps.hpp"

#include <algorithm>

#include "actions/step_window.hpp"
#include "base/log.hpp"
#include "config/coordinates.hpp"

namespace velka::actions {
namespace {

using enum StepOutcome;

constexpr auto BEFORE_CLICK = 10ms;
constexpr auto BEFORE_CALCULATION = 90ms;
constexpr auto BEFORE_OTHER_STEP = 40ms;
constexpr auto AFTER_SCROLLING_BACK = 100ms;
constexpr auto AROUND_CTRL_CLICK = 10ms;
constexpr auto AFTER_SELECT_ALL = 30ms;
constexpr auto AFTER_CALCULATION_FOCUS = 20ms;
constexpr auto AFTER_CALCULATION = 10ms;

constexpr std::string_view LEFT_ARROW = "箭头左";
constexpr std::string_view RIGHT_ARROW = "箭头右";

// --- Reading a step

std::string read_text(const Step& step, std::string_view key) {
    return text_member(step.keys, key).value_or("");
}

Result<POINT> read_point(const Step& step, std::string_view x_key, std::string_view y_key) {
    const auto x = integer_member(step.keys, x_key);
    const auto y = integer_member(step.keys, y_key);
    if (!x || !y) return fail("{} 缺少 {}", step.kind, x ? y_key : x_key);
    return POINT{static_cast<LONG>(*x), static_cast<LONG>(*y)};
}

// Stay stands for every other mode, in which the text replaces what the field holds.
win::Caret read_caret(const Step& step, std::string_view key, std::string_view verb) {
    const auto mode = read_text(step, key);
    if (mode == fmt::format("在数字前{}", verb)) return win::Caret::Home;
    if (mode == fmt::format("在数字后{}", verb)) return win::Caret::End;
    return win::Caret::Stay;
}

// --- Finding its window

// Without the target, input meant for it would go to whatever program is in front.
Result<HWND> live_main_window(const RunContext& run) {
    if (!IsWindow(run.main_window)) return fail("无默认主窗口");
    return run.main_window;
}

// The main window is not activated: its steps go on wherever the keyboard focus is.
Result<HWND> step_window(const RunContext& run, const Step& step) {
    if (step.in_main_window) return live_main_window(run);
    return resolve_target_window(run.windows(), step.keys);
}

// The creator's select-all names no window, and means the main one while no dialog is open. An
// empty title names none.
Result<HWND> key_window(const RunContext& run, const Step& step) {
    auto window = step_window(run, step);
    if (window || !read_text(step, "window_title").empty() || step.keys.contains("window_hwnd")) {
        return window;
    }
    return live_main_window(run);
}

Result<HWND> drag_window(const RunContext& run, const Step& step) {
    auto window = step_window(run, step);
    if (!window || !step.in_main_window) return window;
    if (HWND named = find_step_window_in_target(run.windows(), step.keys)) *window = named;
    activate_step_window(*window);
    return window;
}

// The calculation takes the focused box, so outside the main window it does without a window.
Result<HWND> calculation_window(const RunContext& run, const Step& step) {
    auto window = step_window(run, step);
    if (!window && !step.in_main_window) return HWND{};
    return window;
}

Result<HWND> no_window(const RunContext& /*run*/, const Step& /*step*/) {
    return HWND{};
}

// --- Clicking

Result<StepOutcome> message_click_named(RunContext& run, std::string_view name) {
    const auto point = run.profile->find(name);
    if (!point) return Done;
    run.message_click_used = true;
    if (run.main_window == nullptr) return fail("无默认窗口");

    run.driver().release_mouse_buttons();
    bool posted = false;
    for (int click = 0; click < ARROW_CLICKS; ++click) {
        posted |= run.driver().click_by_message(run.main_window, {point->x, point->y});
    }
    if (!posted) return fail("{} 消息点击全失败", name);
    return Done;
}

// Clicks were recorded with the toolbar at its start, unless the action scrolls it itself.
void scroll_toolbar_back(RunContext& run) {
    if (run.message_click_used || !run.profile->find(LEFT_ARROW)) return;
    if (run.engine.uia_check && !run.engine.uia_check(LEFT_ARROW)) return;
    if (message_click_named(run, LEFT_ARROW)) sleep_for(AFTER_SCROLLING_BACK);
}

bool click_point(const RunContext& run, const Step& step, HWND window, POINT point) {
    auto timing = click_timing(run.profile->click_settings);
    timing.restore &= step.in_main_window;
    return run.driver().click_at(window, point, timing);
}

Result<StepOutcome> click(RunContext& run, const Step& step, HWND window) {
    const auto point = read_point(step, "x", "y");
    if (!point) return fail(point.error());
    if (step.in_main_window) scroll_toolbar_back(run);
    if (!click_point(run, step, window, *point)) {
        return fail("点击 ({}, {}) 失败", point->x, point->y);
    }
    return Done;
}

Result<StepOutcome> ctrl_click(RunContext& run, const Step& step, HWND window) {
    const auto point = read_point(step, "x", "y");
    if (!point) return fail(point.error());
    const win::HeldKey ctrl(VK_CONTROL);
    sleep_for(AROUND_CTRL_CLICK);
    const bool clicked = click_point(run, step, window, *point);
    sleep_for(AROUND_CTRL_CLICK);
    if (!clicked) return fail("ctrl_click ({}, {}) 失败", point->x, point->y);
    return Done;
}

Result<StepOutcome> drag(RunContext& run, const Step& step, HWND window) {
    const auto start = read_point(step, "start_x", "start_y");
    const auto end = read_point(step, "end_x", "end_y");
    if (!start || !end) return fail((start ? end : start).error());
    if (!run.driver().drag_mouse(window, *start, *end)) {
        return fail("拖拽 ({},{})→({},{}) 失败", start->x, start->y, end->x, end->y);
    }
    return Done;
}

template <const std::string_view& Arrow>
Result<StepOutcome> scroll(RunContext& run, const Step& /*step*/, HWND /*window*/) {
    return message_click_named(run, Arrow);
}

// --- Typing

Result<StepOutcome> key(RunContext& run, const Step& step, HWND /*window*/) {
    const auto combination = read_text(step, "key");
    if (combination.empty()) return fail("key 缺少 key 字段");
    if (!run.driver().send_key_combo_str(combination)) {
        return fail("按键 '{}' 发送失败", combination);
    }
    return Done;
}

Result<StepOutcome> input(RunContext& run, const Step& step, HWND /*window*/) {
    const auto text = read_text(step, "text");
    const auto caret = read_caret(step, "input_type", "输入");
    const bool replace = caret == win::Caret::Stay;
    if (text.find_first_not_of("0123456789.-+*/") == std::string::npos) {
        run.driver().type_digits_numpad(text, replace, caret);
    } else if (!run.driver().input_text_via_clipboard(text, replace, caret)) {
        return fail("输入 '{}' 失败", text);
    }
    return Done;
}

Result<StepOutcome> paste(RunContext& run, const Step& step, HWND /*window*/) {
    const auto caret = read_caret(step, "paste_type", "粘贴");
    run.driver().paste_clipboard(caret == win::Caret::Stay, caret);
    return Done;
}

Result<StepOutcome> edit(RunContext& run, const Step& step, HWND /*window*/) {
    const auto action = read_text(step, "action");
    const bool clear = action == "全选并清空";
    const bool copy = action == "全选并复制";
    if (!clear && !copy && action != "全选并剪切") return fail("未知编辑操作: {}", action);

    run.driver().send_key_combo(VK_CONTROL, 'A');
    sleep_for(AFTER_SELECT_ALL);
    if (clear) {
        win::press_key(VK_DELETE);
    } else {
        run.driver().send_key_combo(VK_CONTROL, copy ? 'C' : 'X');
    }
    return Done;
}

Result<StepOutcome> auto_calculate(RunContext& run, const Step& /*step*/, HWND window) {
    if (window != nullptr) {
        win::set_foreground_if_window(window);
        sleep_for(AFTER_CALCULATION_FOCUS);
    }
    if (!run.engine.formula_callback) return Skipped;
    const auto result = run.engine.formula_callback();
    if (!result) return fail("自动计算失败: {}", result.error());
    print_line("[action] 自动计算: {}", *result);
    sleep_for(AFTER_CALCULATION);
    win::press_key(VK_END);
    return Done;
}

struct StepKind {
    std::string_view type;
    Millis pause_before;
    Result<HWND> (*find_window)(const RunContext&, const Step&);
    Result<StepOutcome> (*act)(RunContext&, const Step&, HWND window);
};

constexpr StepKind STEP_KINDS[] = {
    {"click", BEFORE_CLICK, step_window, click},
    {"ctrl_click", BEFORE_CLICK, step_window, ctrl_click},
    {"drag", BEFORE_OTHER_STEP, drag_window, drag},
    {"key", BEFORE_OTHER_STEP, key_window, key},
    {"input", BEFORE_OTHER_STEP, step_window, input},
    {"paste", BEFORE_OTHER_STEP, step_window, paste},
    {"edit", BEFORE_OTHER_STEP, step_window, edit},
    {"auto_calculate", BEFORE_CALCULATION, calculation_window, auto_calculate},
    {"jiantouzuo", BEFORE_OTHER_STEP, no_window, scroll<LEFT_ARROW>},
    {"jiantouyou", BEFORE_OTHER_STEP, no_window, scroll<RIGHT_ARROW>},
};

}  // namespace

Result<StepOutcome> run_step(RunContext& run, const Step& step) {
    const auto* const kind = std::ranges::find(STEP_KINDS, step.kind, &StepKind::type);
    if (kind == std::end(STEP_KINDS)) {
        sleep_for(BEFORE_OTHER_STEP);
        print_error("[action] 未知步骤类型: {}", step.kind);
        return Skipped;
    }
    sleep_for(kind->pause_before);
    const auto window = kind->find_window(run, step);
    if (!window) return fail(window.error());
    const win::MeantFor meant(*window);
    return kind->act(run, step, *window);
}

}  // namespace velka::actions
