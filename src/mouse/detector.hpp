#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "base/clock.hpp"
#include "mouse/config.hpp"
#include "mouse/gesture.hpp"
#include "state/hook_event.hpp"

namespace velka::mouse {

struct MouseButtonEvent {
    Clock::time_point time;
    state::MouseButton button = state::MouseButton::Left;
    bool pressed = false;
    state::Recipient recipient = state::Recipient::Elsewhere;
};

struct KeyEvent {
    Clock::time_point time;
    std::uint32_t vk = 0;
    bool down = false;
    state::Recipient recipient = state::Recipient::Elsewhere;
    bool judged = true;  // a key that the hooks did not judge says nothing of its recipient
};

// What goes on around a button edge.
struct Situation {
    bool alt_down = false;
    bool chord_pending = false;
    bool right_click_consumed = false;
};

using Gestures = std::vector<MouseGesture>;

// Turns button edges, keys and the passing of time into gestures. It has no clock and no effects.
class GestureDetector {
public:
    // Applies to holds that are under way as well.
    void set_config(const MouseConfig& config) { config_ = config; }

    Gestures on_button(const MouseButtonEvent& event, const Situation& situation);
    Gestures on_key(const KeyEvent& event);
    // Long presses fire here, while their button is still down, once for each hold.
    Gestures on_time(Clock::time_point now);

    [[nodiscard]] bool any_button_held() const;

private:
    struct Hold {
        Clock::time_point since;
        bool long_fired = false;
        bool combo_mode = false;   // it has started a middle mode
        bool enter_armed = false;  // a quick release means Enter

        [[nodiscard]] double seconds_until(Clock::time_point time) const;
    };

    std::optional<Hold>& hold(state::MouseButton button);
    Gestures on_press(const MouseButtonEvent& event, const Situation& situation);
    Gestures on_left_or_right_press(const MouseButtonEvent& event, const Situation& situation);
    std::optional<GestureKind> on_release(const MouseButtonEvent& event,
                                          const Situation& situation);
    void start_combo_mode(Hold& held);

    MouseConfig config_;
    std::array<std::optional<Hold>, 5> holds_;
    std::map<char, Hold> combo_keys_;  // those that went down during the current middle mode
};

}  // namespace velka::mouse
