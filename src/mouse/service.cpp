#include "mouse/service.hpp"

#include <array>
#include <variant>

#include "mouse/detector.hpp"
#include "state/button_edges.hpp"
#include "state/flags.hpp"
#include "state/held_input.hpp"
#include "win/recipient.hpp"

namespace velka::mouse {
namespace {

using state::MouseButton;
// Buttons and keys share one channel, so that a click is judged by Alt as it was at that click.
using InputEvent = std::variant<MouseButtonEvent, KeyEvent>;
using SharedConfig = std::shared_ptr<const Snapshot<MouseConfig>>;

constexpr auto STOP_CHECK_INTERVAL = 200ms;
// The first bounds how late a long press fires.
constexpr auto TICK_WHILE_HELD = 20ms;
constexpr auto TICK_WHILE_IDLE = 100ms;

// As the hooks judged the edge when it happened; where they did not see it, as it is now.
state::Recipient recipient_of(MouseButton button, bool down) {
    if (const auto judged = state::BUTTON_EDGES.recipient_of(button, down)) return *judged;
    POINT cursor{};
    if (down && GetCursorPos(&cursor)) return win::recipient_of_press(cursor);
    return win::recipient_of_key();
}

void mouse_poll_main(const Sender<InputEvent>& input, const Snapshot<MouseConfig>& config,
                     const StopFlag& stop) {
    std::array<bool, 5> was_down{};
    do {
        for (std::size_t index = 0; index < was_down.size(); ++index) {
            const auto button = static_cast<MouseButton>(index);
            // The state shows Velka's own clicks too, which are no gestures of the operator's.
            const auto down = state::BUTTON_EDGES.operators_state(
                button, [button] { return state::is_button_down(button); });
            if (!down || *down == std::exchange(was_down[index], *down)) continue;
            const MouseButtonEvent edge{Clock::now(), button, *down, recipient_of(button, *down)};
            if (!input.send(edge)) return;
        }
    } while (!stop.wait_for(seconds_to_millis(config.get()->poll_interval())));
}

InputEvent stamped(const state::HookEvent& event, Clock::time_point time) {
    if (const auto* const key = std::get_if<state::KeyHookEvent>(&event)) {
        return KeyEvent{time, key->vk, key->down, key->recipient, key->judged};
    }
    const auto& mouse = std::get<state::MouseHookEvent>(event);
    return MouseButtonEvent{time, mouse.button, mouse.down, mouse.recipient};
}

void mouse_hook_consumer_main(const Receiver<state::HookEvent>& events,
                              const Sender<InputEvent>& input, const StopFlag& stop) {
    while (!stop.stopped() && !events.ended()) {
        const auto event = events.receive_for(STOP_CHECK_INTERVAL);
        if (event && !input.send(stamped(*event, Clock::now()))) return;
    }
}

bool is_judged(const KeyEvent& event) {
    return event.judged;
}

bool is_judged(const MouseButtonEvent& /*event*/) {
    return true;
}

// Feeds the detector, and keeps the flags that the hotkeys and the input boxes read.
class GestureManager {
public:
    GestureManager(SharedConfig config, bool hook_mode, Sender<MouseGesture> gestures)
        : config_(std::move(config)), hook_mode_(hook_mode), gestures_(std::move(gestures)) {}

    // Until the listener has ended.
    void run(const Receiver<InputEvent>& input) {
        while (!input.ended()) {
            const auto event =
                input.receive_for(detector_.any_button_held() ? TICK_WHILE_HELD : TICK_WHILE_IDLE);
            detector_.set_config(*config_->get());
            if (!hook_mode_ && (event || state::skip_hotkeys)) set_alt(state::is_alt_down());
            const auto take = [this](const auto& edge) {
                if (is_judged(edge)) recipient_ = edge.recipient;
                handle(edge);
            };
            if (event) std::visit(take, *event);
            emit(detector_.on_time(Clock::now()));
        }
    }

private:
    void handle(const MouseButtonEvent& event) {
        const Situation situation{alt_down_, state::chord_pending, state::RIGHT_CLICK_CONSUMED};
        if (event.button == MouseButton::Right) {
            state::RIGHT_BUTTON_HELD = event.pressed;
            if (!event.pressed) state::RIGHT_CLICK_CONSUMED = false;
        }
        emit(detector_.on_button(event, situation));
    }

    void handle(const KeyEvent& event) {
        if (event.vk == VK_MENU || event.vk == VK_LMENU || event.vk == VK_RMENU)
            set_alt(event.down);
        emit(detector_.on_key(event));
    }

    void set_alt(bool down) {
        alt_down_ = down;
        if (!down) state::skip_hotkeys = false;
    }

    void emit(const Gestures& gestures) const {
        using enum GestureKind;
        for (auto gesture : gestures) {
            gesture.recipient = recipient_;
            const bool alt_click = gesture.kind == AltLeft || gesture.kind == AltRight;
            const bool chord = gesture.kind == ChordLeftRight || gesture.kind == ChordRightLeft;
            if (alt_click || chord) state::chord_pending = true;
            if (alt_click) state::skip_hotkeys = true;
            gestures_.send(gesture);
        }
    }

    SharedConfig config_;
    bool hook_mode_;
    Sender<MouseGesture> gestures_;
    GestureDetector detector_;
    bool alt_down_ = false;
    // That of the latest edge, which a long press that fires later also went to.
    state::Recipient recipient_ = state::Recipient::Elsewhere;
};

}  // namespace

Result<std::unique_ptr<MouseService>> MouseService::start(const SharedConfig& config,
                                                          Receiver<state::HookEvent> hook_events,
                                                          Sender<MouseGesture> gestures) {
    auto service = std::make_unique<MouseService>();
    const auto stop = service->stop_;
    const bool hook_mode = config->get()->hook_mode();
    auto input = make_channel<InputEvent>();

    Result<std::jthread> listener;
    if (hook_mode) {
        listener = start_thread("velka-mouse-hook",
                                [events = std::move(hook_events), sender = std::move(input.sender),
                                 stop] { mouse_hook_consumer_main(events, sender, stop); });
    } else {
        listener =
            start_thread("velka-mouse-poll", [sender = std::move(input.sender), config, stop] {
                mouse_poll_main(sender, *config, stop);
            });
    }
    if (!listener) {
        return fail("spawn {}: {}", hook_mode ? "hook consumer" : "polling",
                    listener.error().detail);
    }
    service->listener_ = std::move(*listener);

    auto manager =
        start_thread("velka-mouse-mgr",
                     [manager = GestureManager(config, hook_mode, std::move(gestures)),
                      receiver = std::move(input.receiver)]() mutable { manager.run(receiver); });
    if (!manager) return fail("spawn mouse manager: {}", manager.error().detail);
    service->manager_ = std::move(*manager);
    return service;
}

}  // namespace velka::mouse
