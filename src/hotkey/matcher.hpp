#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "hotkey/binding.hpp"
#include "hotkey/hit.hpp"
#include "state/hook_event.hpp"

// Which bindings a key press fires.
namespace velka::hotkey {

struct KeyPress {
    std::uint32_t vk = 0;
    ModifierState modifiers;  // this press included
    bool repeat = false;
    bool kept_back = false;  // from every window
};

// Follows the modifiers and the repeating key through the stream of key events.
class KeyTracker {
public:
    // Nothing for a release.
    std::optional<KeyPress> on_key(const state::KeyHookEvent& event);

private:
    ModifierState modifiers_;
    std::optional<state::KeyHookEvent> last_press_;  // until its key is released
};

// What goes on around a press.
struct Situation {
    bool overlay_active = false;
    bool right_click_consumed = false;
    bool x2_middle_mode = false;
    bool paused = false;  // a window of the shell is open
    bool digit_capture = false;
    // Of the main buttons, as they were held when the key went down.
    std::function<bool(state::MouseButton)> is_button_down;
};

// The keys that the table's bindings name, a modifier with its left and right keys.
std::bitset<256> bound_keys(const HotkeyTable& table);

// The digit of a key of the top row or of the keypad.
std::optional<char> digit_of(std::uint32_t vk);

// Whether a binding of the pressed key fires; the key itself is not compared.
bool hotkey_matches(const KeyCombination& keys, ModifierState held, const Situation& situation);

// The first matching action hotkey, else a captured digit, else every matching binding.
std::vector<HotkeyHit> find_hits(const KeyPress& press, const HotkeyTable& actions,
                                 const HotkeyTable& bindings, const Situation& situation);

}  // namespace velka::hotkey
