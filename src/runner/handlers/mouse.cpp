#include "runner/handlers/mouse.hpp"

#include <algorithm>

#include "actions/action_context.hpp"
#include "base/text.hpp"
#include "base/thread.hpp"
#include "monitor/monitor.hpp"
#include "overlays/toast.hpp"
#include "radial/radial_process.hpp"
#include "runner/handlers/caps_action.hpp"
#include "runner/handlers/jobs.hpp"
#include "runner/handlers/mouse_jobs.hpp"
#include "state/flags.hpp"
#include "win/uia_probe.hpp"

namespace velka::runner {
namespace {

using mouse::GestureKind;
using state::log_debug;
using state::Recipient;

constexpr ChordAction LEFT_RIGHT = {"左+右", DialogKind::Gongneng, "功能"};
constexpr ChordAction RIGHT_LEFT = {"右+左", DialogKind::Jisuan, "计算器"};
constexpr AltClick ALT_LEFT = {"ALT+左", "箭头左"};
constexpr AltClick ALT_RIGHT = {"ALT+右", "箭头右"};

// The key picks an edge; a short press aligns it with the opposite face, a long one with its own.
struct EdgeFaces {
    char key;
    std::string_view short_label;
    std::string_view long_label;
};

constexpr EdgeFaces EDGE_FACES[] = {
    {'w', "顶边-底面", "顶边-顶面"}, {'s', "底边-顶面", "底边-底面"},
    {'a', "左边-右面", "左边-左面"}, {'d', "右边-左面", "右边-右面"},
    {'q', "前边-后面", "前边-前面"}, {'e', "后边-前面", "后边-后面"},
};

// Those that click or type in the target, or open the ring or an input box that will. X1 keeps
// its own order, as it may also lift a mouse block that was left behind.
bool acts_on_target(GestureKind kind) {
    using enum GestureKind;
    constexpr GestureKind KINDS[] = {X2Short, RightEnter, ChordLeftRight, ChordRightLeft,
                                     AltLeft, AltRight,   ComboShort,     ComboLong};
    return std::ranges::find(KINDS, kind) != std::end(KINDS);
}

void keep_caps_lock_in_step(const HotkeyContext& context) {
    CapsSituation now{
        .has_window = !context.window_manager->window_classes_snapshot().capslock.empty(),
        .caps_on = (GetKeyState(VK_CAPITAL) & 1) != 0,
        .has_attribute_window = context.window_manager->attribute_window_exists()};
    const bool acts = !state::OVERLAY_ACTIVE && state::auto_caps;
    // Only where the decision turns on it is the target asked where its focus is. Where it cannot
    // answer, Caps Lock stays as it is.
    if (acts && (now.caps_on ? now.has_window : now.has_attribute_window)) {
        const auto in_field = context.uia->focus_is_text_edit();
        if (!in_field) return log_debug("[鼠标] CapsAction: 无法判断焦点是否在输入框，不切换");
        now.is_text_edit = *in_field;
    }
    state::log_trace(
        "[鼠标] CapsAction: 输入 | dialog_active={} auto_caps={} off_safe={} skip_off={} | "
        "has_window={} caps_on={} has_banjian={} is_text_edit={}",
        state::OVERLAY_ACTIVE.load(), state::auto_caps.load(), state::off_safe.load(),
        state::skip_turn_off_caps.load(), now.has_window, now.caps_on, now.has_attribute_window,
        now.is_text_edit);
    if (!acts) return;

    constexpr std::string_view NAMES[] = {"Noop", "TurnOn", "TurnOff"};
    const auto action = decide_caps(now);
    state::log_trace("[鼠标] CapsAction: 决策: {}", NAMES[static_cast<int>(action)]);
    if (action == CapsAction::Noop) return;
    const bool on = action == CapsAction::TurnOn;
    const bool done = win::set_caps_lock(on);
    log_debug("[鼠标] CapsAction: {}大写 {}", on ? "开" : "关", done ? "✅" : "❌失败");
}

// The question of the focus goes to the target's process, which may be busy: Caps Lock is kept in
// step on a thread of its own. The presses that come while one is handled ask once more.
void keep_caps_lock_in_step_aside(const HotkeyContext& context) {
    static std::optional<Sender<std::monostate>> presses;  // of the engine's thread alone
    if (!presses) {
        presses = start_latest_worker<std::monostate>(
            "velka-caps", [context](std::monostate) { keep_caps_lock_in_step(context); });
    }
    if (presses) std::ignore = presses->send({});
}

void handle_x1(const mouse::MouseGesture& gesture, const HotkeyContext& context) {
    log_debug("[鼠标] X1 短按");
    clear_leftover_mouse_block();
    if (gesture.recipient == Recipient::Velka) {
        state::log_verbose("[鼠标] 前台是助手自己的窗口，忽略");
    } else if (gesture.recipient == Recipient::Elsewhere) {
        const bool rebound = context.monitor->rebind_to_foreground();
        log_debug("[鼠标] X1: {}", rebound ? "目标窗口已切换" : "前台不是Velka窗口，忽略");
    } else if (state::CAPS_CHECK.exchange(false)) {
        log_debug("[鼠标] X1: 首次按 → 关闭大写热键检测");
        overlays::show_toast("X1 已激活", "大写热键检测已关闭，X1 功能已就绪",
                             overlays::ToastKind::Info);
    } else {
        // Where the focus is asks the target, so the job asks it.
        log_debug("[鼠标] X1: 入队");
        queue_job(context, "X1删除/关窗", [](const HotkeyContext& handles) {
            const auto in_field = handles.uia->focus_is_text_edit();
            if (!in_field) return log_line("[鼠标] X1: 无法判断焦点是否在输入框，不删/关");
            if (*in_field) return log_debug("[鼠标] X1: 焦点在输入框（待E：内联计算）");
            log_debug("[鼠标] X1: 情况4 → 删/关");
            x1_short_job(handles);
        });
    }
}

void open_radial_menu(const HotkeyContext& context) {
    log_debug("[鼠标] X2 短按 → 打开动作库（圆盘）");
    const auto shown = context.radial->show(context.action_context, radial::MenuOpener::Mouse);
    if (!shown) print_line("❌ 打开圆盘失败: {}", shown.error());
}

void queue_right_enter(const HotkeyContext& context) {
    if (state::OVERLAY_ACTIVE) {
        state::log_verbose("[右键回车] 输入框打开，跳过");
    } else if (context.window_manager->window_classes_snapshot().main.empty()) {
        state::log_verbose("[右键回车] 无子窗口，跳过");
    } else {
        log_debug("[鼠标] 右键回车: 入队");
        queue_job(context, "右键回车", right_enter_job);
    }
}

// For the four gestures of which only one may be on its way at a time.
template <typename Chord>
void queue_chord(const HotkeyContext& context, std::string_view buttons,
                 void (*job)(const HotkeyContext&, const Chord&), const Chord& chord) {
    log_debug("[鼠标] 组合键 {}: 入队", buttons);
    queue_job(context, std::string(chord.name),
              [job, chord](const HotkeyContext& handles) { job(handles, chord); });
    state::chord_pending = false;
}

void handle_x2_combo(const HotkeyContext& context, char key, bool is_long) {
    const auto* const faces = std::ranges::find(EDGE_FACES, key, &EdgeFaces::key);
    if (faces == std::end(EDGE_FACES)) return;
    const auto label = is_long ? faces->long_label : faces->short_label;
    const auto* const mode = is_long ? "长按" : "短按";
    log_debug("[鼠标] X2组合键: {} + {} → {}（入队）", to_upper({&key, 1}), mode, label);
    queue_job(context, fmt::format("X2组合键 {} {}", key, mode),
              [label](const HotkeyContext& handles) { x2_combo_job(handles, label); });
}

}  // namespace

// Like a hotkey, a gesture decides by whom its edge was meant for, judged as it happened.
void handle_mouse_gesture(mouse::MouseGesture gesture, const HotkeyContext& context) {
    using enum GestureKind;
    // Wherever X2 is let go: a mode left on would keep every keyboard hotkey dead.
    if (gesture.kind == X2MiddleModeOff) state::X2_MIDDLE_MODE = false;
    if (gesture.kind != X1Short && gesture.recipient == Recipient::Elsewhere) {
        state::log_verbose("[鼠标] 焦点不在Velka，忽略");
        state::chord_pending = false;
        return;
    }
    if (acts_on_target(gesture.kind) && gesture.recipient == Recipient::Velka) {
        state::log_verbose("[鼠标] 前台是助手自己的窗口，忽略");
        state::chord_pending = false;
        return;
    }

    switch (gesture.kind) {
    case LeftOrRightDown:
        return keep_caps_lock_in_step_aside(context);
    case LeftUp:
        return context.action_context->forget_open_menu_near_menu_bar();
    case MiddleShort:
        return log_debug("[鼠标] 中键短按");
    case MiddleModeOn:
        return log_debug("[鼠标] 中键模式开");
    case MiddleModeOff:
        return log_debug("[鼠标] 中键模式关");
    case X1Short:
        return handle_x1(gesture, context);
    case X1Long:
        return log_debug("[鼠标] X1 长按");
    case X2Short:
        return open_radial_menu(context);
    case X2Long:
        return log_debug("[鼠标] X2 长按 → 对齐对话框");
    case X2MiddleModeOn:
        state::X2_MIDDLE_MODE = true;
        return log_debug("[鼠标] X2 长按 → 中键模式");
    case X2MiddleModeOff:
        return log_debug("[鼠标] X2 模式关");
    case RightEnter:
        return queue_right_enter(context);
    case ChordLeftRight:
        return queue_chord(context, "left+right", chord_job, LEFT_RIGHT);
    case ChordRightLeft:
        return queue_chord(context, "right+left", chord_job, RIGHT_LEFT);
    case AltLeft:
        return queue_chord(context, "alt+left", alt_click_job, ALT_LEFT);
    case AltRight:
        return queue_chord(context, "alt+right", alt_click_job, ALT_RIGHT);
    case ComboShort:
    case ComboLong:
        return handle_x2_combo(context, gesture.key, gesture.kind == ComboLong);
    }
}

}  // namespace velka::runner
