#include "mouse/detector.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

namespace velka::mouse {
namespace {

using state::MouseButton;
using enum GestureKind;

constexpr double X1_LONG_SECONDS = 0.2;
constexpr double RIGHT_ENTER_SECONDS = 0.2;
constexpr double CHORD_WINDOW_SECONDS = 2.0;
// A middle click is reported only when middle mode is set to take longer than this.
constexpr double MIDDLE_SHORT_ABOVE_SECONDS = 10.0;
constexpr std::string_view COMBO_KEYS = "wasdeq";

std::optional<char> combo_key_of(std::uint32_t vk) {
    if (vk < 'A' || vk > 'Z') return std::nullopt;
    const auto letter = static_cast<char>(vk - 'A' + 'a');
    if (COMBO_KEYS.find(letter) == std::string_view::npos) return std::nullopt;
    return letter;
}

}  // namespace

double GestureDetector::Hold::seconds_until(Clock::time_point time) const {
    return std::chrono::duration<double>(time - since).count();
}

std::optional<GestureDetector::Hold>& GestureDetector::hold(MouseButton button) {
    return holds_[static_cast<std::size_t>(button)];
}

bool GestureDetector::any_button_held() const {
    return std::ranges::any_of(holds_, &std::optional<Hold>::has_value);
}

Gestures GestureDetector::on_button(const MouseButtonEvent& event, const Situation& situation) {
    if (event.pressed) return on_press(event, situation);
    if (const auto kind = on_release(event, situation)) return {{*kind}};
    return {};
}

Gestures GestureDetector::on_press(const MouseButtonEvent& event, const Situation& situation) {
    auto& held = hold(event.button);
    if (held) return {};
    held = Hold{.since = event.time, .enter_armed = config_.right_enter_enabled};
    if (event.button == MouseButton::X2) combo_keys_.clear();
    if (event.button != MouseButton::Left && event.button != MouseButton::Right) return {};
    return on_left_or_right_press(event, situation);
}

Gestures GestureDetector::on_left_or_right_press(const MouseButtonEvent& event,
                                                 const Situation& situation) {
    Gestures gestures = {{LeftOrRightDown}};
    if (situation.chord_pending) return gestures;

    const bool left = event.button == MouseButton::Left;
    const auto& other = hold(left ? MouseButton::Right : MouseButton::Left);
    if (situation.alt_down) {
        gestures.push_back({left ? AltLeft : AltRight});
    } else if (other && other->seconds_until(event.time) < CHORD_WINDOW_SECONDS) {
        gestures.push_back({left ? ChordRightLeft : ChordLeftRight});
    }
    return gestures;
}

std::optional<GestureKind> GestureDetector::on_release(const MouseButtonEvent& event,
                                                       const Situation& situation) {
    const auto held = std::exchange(hold(event.button), std::nullopt);
    if (event.button == MouseButton::Left) return LeftUp;
    if (!held) return std::nullopt;
    if (held->combo_mode || event.button == MouseButton::Middle) combo_keys_.clear();

    const auto shorter_than = [&](double seconds) {
        return !held->long_fired && held->seconds_until(event.time) < seconds;
    };
    if (event.button == MouseButton::Right) {
        const bool taken = situation.right_click_consumed || situation.alt_down;
        if (held->enter_armed && !taken && shorter_than(RIGHT_ENTER_SECONDS)) return RightEnter;
    } else if (event.button == MouseButton::Middle) {
        if (held->combo_mode) return MiddleModeOff;
        if (config_.middle_threshold > MIDDLE_SHORT_ABOVE_SECONDS) return MiddleShort;
    } else if (event.button == MouseButton::X1) {
        if (shorter_than(X1_LONG_SECONDS)) return X1Short;
    } else {
        if (held->combo_mode) return X2MiddleModeOff;
        if (shorter_than(config_.x2_long_threshold)) return X2Short;
    }
    return std::nullopt;
}

void GestureDetector::start_combo_mode(Hold& held) {
    held.combo_mode = true;
    combo_keys_.clear();
}

Gestures GestureDetector::on_time(Clock::time_point now) {
    Gestures gestures;
    auto& middle = hold(MouseButton::Middle);
    if (middle && !middle->combo_mode && config_.middle_mode_enabled &&
        middle->seconds_until(now) > config_.middle_threshold) {
        start_combo_mode(*middle);
        gestures.push_back({MiddleModeOn});
    }

    auto& x1 = hold(MouseButton::X1);
    if (x1 && !x1->long_fired && x1->seconds_until(now) >= X1_LONG_SECONDS) {
        x1->long_fired = true;
        gestures.push_back({X1Long});
    }

    auto& x2 = hold(MouseButton::X2);
    if (x2 && !x2->long_fired && x2->seconds_until(now) >= config_.x2_long_threshold) {
        x2->long_fired = true;
        if (config_.x2_middle_mode) start_combo_mode(*x2);
        gestures.push_back({config_.x2_middle_mode ? X2MiddleModeOn : X2Long});
    }
    return gestures;
}

Gestures GestureDetector::on_key(const KeyEvent& event) {
    const auto key = combo_key_of(event.vk);
    const auto in_combo_mode = [](const auto& held) { return held && held->combo_mode; };
    if (!key || std::ranges::none_of(holds_, in_combo_mode)) return {};

    if (event.down) {
        combo_keys_.try_emplace(*key, Hold{.since = event.time});
        return {};
    }
    const auto held = combo_keys_.extract(*key);
    if (!held) return {};
    const bool is_short = held.mapped().seconds_until(event.time) < config_.combo_key_threshold;
    return {{is_short ? ComboShort : ComboLong, *key}};
}

}  // namespace velka::mouse
