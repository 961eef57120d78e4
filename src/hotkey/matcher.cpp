#include "hotkey/matcher.hpp"

#include <windows.h>

#include <algorithm>

namespace velka::hotkey {
namespace {

using state::MouseButton;

// Longer than any keyboard waits before it repeats. The hooks miss a release that happens on the
// lock screen, and the key's next press must not count as a repeat for that.
constexpr std::uint32_t LONGEST_REPEAT_DELAY_MS = 2500;

struct Modifier {
    std::uint32_t either;  // the code by which bindings name it
    std::uint32_t left;
    std::uint32_t right;
    bool ModifierState::* flag;
};

constexpr Modifier MODIFIERS[] = {
    {VK_CONTROL, VK_LCONTROL, VK_RCONTROL, &ModifierState::ctrl},
    {VK_SHIFT, VK_LSHIFT, VK_RSHIFT, &ModifierState::shift},
    {VK_MENU, VK_LMENU, VK_RMENU, &ModifierState::alt},
    {VK_LWIN, VK_LWIN, VK_RWIN, &ModifierState::win},
};

const Modifier* modifier_of(std::uint32_t vk) {
    for (const auto& modifier : MODIFIERS) {
        if (vk == modifier.either || vk == modifier.left || vk == modifier.right) return &modifier;
    }
    return nullptr;
}

bool is_refused(const KeyCombination& keys, const Situation& situation) {
    if (!keys.mouse_button) return situation.overlay_active || situation.x2_middle_mode;
    return keys.mouse_button == MouseButton::Right && situation.overlay_active &&
           situation.right_click_consumed;
}

constexpr std::string_view BUTTON_QUALIFIERS[] = {"left+", "right+", "middle+"};

// A captured digit is a binding of its own: with a main button held it is that button's chord, as
// middle+3 is. Without one, an input box takes it as text. One that the hooks kept back reached no
// window, so where it would be refused it is the bare digit all the same: the handler types it
// into an open box, or else enters its preset.
std::optional<HotkeyHit> capture_hit(char digit, const KeyPress& press,
                                     const Situation& situation) {
    const auto* const button = std::ranges::find_if(state::MAIN_BUTTONS, situation.is_button_down);
    KeyCombination keys{.vk = static_cast<std::uint32_t>(digit)};
    if (button != std::end(state::MAIN_BUTTONS)) keys.mouse_button = *button;
    if (is_refused(keys, situation)) {
        if (!press.kept_back) return std::nullopt;
        keys.mouse_button.reset();
    }

    const std::string text(1, digit);
    const auto qualifier =
        keys.mouse_button ? BUTTON_QUALIFIERS[static_cast<int>(*keys.mouse_button)] : "";
    return HotkeyHit{std::string(qualifier) + text, "文本" + text,
                     std::string(DIGIT_CAPTURE_CATEGORY), press.repeat, press.kept_back};
}

}  // namespace

std::bitset<256> bound_keys(const HotkeyTable& table) {
    std::bitset<256> keys;
    for (const auto& binding : table) {
        const auto vk = binding.keys.vk;
        if (const auto* const modifier = modifier_of(vk)) {
            for (const auto side : {modifier->either, modifier->left, modifier->right}) {
                keys.set(side);
            }
        } else if (vk < keys.size()) {
            keys.set(vk);
        }
    }
    return keys;
}

std::optional<char> digit_of(std::uint32_t vk) {
    if (vk >= '0' && vk <= '9') return static_cast<char>(vk);
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return static_cast<char>('0' + vk - VK_NUMPAD0);
    return std::nullopt;
}

std::optional<KeyPress> KeyTracker::on_key(const state::KeyHookEvent& event) {
    if (const auto* const modifier = modifier_of(event.vk)) modifiers_.*modifier->flag = event.down;

    const bool same_key = last_press_ && last_press_->vk == event.vk;
    if (!event.down) {
        if (same_key) last_press_.reset();
        return std::nullopt;
    }
    const bool repeat = same_key && event.time - last_press_->time < LONGEST_REPEAT_DELAY_MS;
    last_press_ = event;
    return KeyPress{event.vk, modifiers_, repeat, event.kept_back};
}

bool hotkey_matches(const KeyCombination& keys, ModifierState held, const Situation& situation) {
    if (is_refused(keys, situation)) return false;
    // A modifier that is itself the bound key is always down.
    if (const auto* const own = modifier_of(keys.vk)) held.*own->flag = keys.modifiers.*own->flag;
    if (held != keys.modifiers) return false;
    if (keys.mouse_button) return situation.is_button_down(*keys.mouse_button);
    return std::ranges::none_of(state::MAIN_BUTTONS, std::cref(situation.is_button_down));
}

std::vector<HotkeyHit> find_hits(const KeyPress& press, const HotkeyTable& actions,
                                 const HotkeyTable& bindings, const Situation& situation) {
    const auto* const modifier = modifier_of(press.vk);
    const auto vk = modifier ? modifier->either : press.vk;
    const auto fires = [&](const HotkeyBinding& binding) {
        return binding.keys.vk == vk && hotkey_matches(binding.keys, press.modifiers, situation);
    };
    const auto hit_of = [&](const HotkeyBinding& binding) {
        return HotkeyHit{binding.hotkey, binding.function, binding.category, press.repeat,
                         press.kept_back};
    };

    if (const auto action = std::ranges::find_if(actions, fires); action != actions.end()) {
        return {hit_of(*action)};
    }
    if (situation.paused && vk != VK_F1 && vk != VK_ESCAPE) return {};
    if (const auto digit = digit_of(vk); digit && situation.digit_capture) {
        if (auto hit = capture_hit(*digit, press, situation)) return {std::move(*hit)};
        return {};
    }

    std::vector<HotkeyHit> hits;
    for (const auto& binding : bindings) {
        if (fires(binding)) hits.push_back(hit_of(binding));
    }
    return hits;
}

}  // namespace velka::hotkey
