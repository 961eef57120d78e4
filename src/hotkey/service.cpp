#include "hotkey/service.hpp"

#include <atomic>

#include "base/thread.hpp"
#include "hotkey/hooks.hpp"
#include "hotkey/matcher.hpp"
#include "state/flags.hpp"
#include "state/held_input.hpp"

namespace velka::hotkey {
namespace {

// Where the focus is, is asked of the target's process, which may be busy: on a thread of its own,
// so that a key waits for the answer no longer than this, and no later key behind it. A late
// answer counts as none; while one question is still out, the next gets none at once.
constexpr auto FOCUS_PATIENCE = 150ms;

class PatientFocus {
public:
    static std::optional<PatientFocus> start(std::function<std::optional<bool>()> ask) {
        auto questions = make_channel<Sender<std::optional<bool>>>(1);
        auto asking = std::make_shared<std::atomic<bool>>(true);
        auto worker = [ask = std::move(ask), questions = std::move(questions.receiver), asking] {
            // The first question also makes the automation object that every later one goes
            // through: asked at once, it is ready before the first key.
            run_guarded("velka-focus", [&] { std::ignore = ask(); });
            asking->store(false);
            while (const auto question = questions.receive()) {
                std::optional<bool> answer;
                run_guarded("velka-focus", [&] { answer = ask(); });
                asking->store(false);
                std::ignore = question->try_send(answer);
            }
        };
        if (!start_detached("velka-focus", std::move(worker))) return std::nullopt;
        return PatientFocus(std::move(questions.sender), std::move(asking));
    }

    // Of `velka-hotkey` alone.
    [[nodiscard]] std::optional<bool> in_text_field() const {
        if (asking_->load()) return std::nullopt;
        auto answer = make_channel<std::optional<bool>>(1);
        asking_->store(true);
        if (!questions_.send(std::move(answer.sender))) return std::nullopt;
        return answer.receiver.receive_for(FOCUS_PATIENCE).value_or(std::nullopt);
    }

private:
    PatientFocus(Sender<Sender<std::optional<bool>>> questions,
                 std::shared_ptr<std::atomic<bool>> asking)
        : questions_(std::move(questions)), asking_(std::move(asking)) {}

    Sender<Sender<std::optional<bool>>> questions_;
    std::shared_ptr<std::atomic<bool>> asking_;
};

// The mouse side clears the flag when it sees Alt go up; should it miss that, the next key does.
bool alt_click_under_way() {
    if (!state::skip_hotkeys) return false;
    if (state::is_alt_down()) return true;
    log_line("[hotkey] skip_hotkeys 卡住，自动复位（Alt 已松开）");
    state::skip_hotkeys = false;
    return false;
}

// The buttons as the hooks judged them when the key went down: the thread may take it late.
Situation situation_of(const state::KeyHookEvent& key) {
    return {.overlay_active = state::OVERLAY_ACTIVE,
            .right_click_consumed = state::RIGHT_CLICK_CONSUMED,
            .x2_middle_mode = state::X2_MIDDLE_MODE,
            .paused = state::HOTKEYS_PAUSED,
            .digit_capture = state::DIGIT_CAPTURE_ACTIVE,
            .is_button_down = [held = key.buttons](state::MouseButton button) {
                return held.has(button);
            }};
}

// False when nobody takes hits any more.
bool serve_key(const state::KeyHookEvent& key, KeyTracker& keyboard, const HotkeyTables& tables,
               const FocusQuestion& focus, const PatientFocus& field,
               const Sender<HotkeyHit>& hits) {
    const auto press = keyboard.on_key(key);
    if (!press || alt_click_under_way()) return true;

    const auto actions = tables.actions.get();
    const auto bindings = tables.bindings.get();
    for (auto& hit : find_hits(*press, *actions, *bindings, situation_of(key))) {
        hit.recipient = key.recipient;
        // A hit for another program acts on nothing, and its program is not to be asked.
        const bool acts = key.recipient != state::Recipient::Elsewhere;
        if (acts && focus.minds_fields(hit)) hit.in_text_field = field.in_text_field();
        if (!hits.send(std::move(hit))) return false;
    }
    return true;
}

// A key that fails costs that key alone, not every hotkey after it.
void hotkey_service_main(const Receiver<state::HookEvent>& events, const HotkeyTables& tables,
                         const FocusQuestion& focus, const PatientFocus& field,
                         const Sender<HotkeyHit>& hits) {
    KeyTracker keyboard;
    bool serving = true;
    while (const auto event = serving ? events.receive() : std::nullopt) {
        const auto* const key = std::get_if<state::KeyHookEvent>(&*event);
        if (!key) continue;
        run_guarded("velka-hotkey",
                    [&] { serving = serve_key(*key, keyboard, tables, focus, field, hits); });
    }
}

}  // namespace

void HotkeyTables::set_bindings(HotkeyTable table) {
    bindings.set(std::move(table));
    set_bound_keys(bound_keys(*bindings.get()) | bound_keys(*actions.get()));
}

void HotkeyTables::set_actions(HotkeyTable table) {
    actions.set(std::move(table));
    set_bound_keys(bound_keys(*bindings.get()) | bound_keys(*actions.get()));
}

Result<> start_hotkey_service(Receiver<state::HookEvent> events,
                              std::shared_ptr<const HotkeyTables> tables, FocusQuestion focus,
                              Sender<HotkeyHit> hits) {
    auto field = PatientFocus::start(focus.in_text_field);
    if (!field) return fail("启动焦点询问线程失败");
    const auto started = start_detached(
        "velka-hotkey",
        [events = std::move(events), tables = std::move(tables), focus = std::move(focus),
         field = std::move(*field),
         hits = std::move(hits)] { hotkey_service_main(events, *tables, focus, field, hits); });
    if (!started) return fail("启动热键分发线程失败: {}", started.error().detail);
    return {};
}

}  // namespace velka::hotkey
