#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.hpp"
#include "state/hook_event.hpp"

// Hotkey texts such as "ctrl+shift+a", "left+q" and "f1", and what they are bound to.
namespace velka::hotkey {

// A function name that begins so runs the saved action named by the rest.
inline constexpr std::string_view ACTION_PREFIX = "action:";

struct ModifierState {
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool win = false;

    bool operator==(const ModifierState&) const = default;
};

struct KeyCombination {
    ModifierState modifiers;
    std::uint32_t vk = 0;
    std::optional<state::MouseButton> mouse_button;  // left, right or middle, to be held

    bool operator==(const KeyCombination&) const = default;
};

struct HotkeyBinding {
    std::string hotkey;  // as it was written
    std::string function;
    std::string category;
    KeyCombination keys;
};

using HotkeyTable = std::vector<HotkeyBinding>;

// Qualifiers, then the key, joined by "+" and in any case. Only the key may have blanks around it.
std::optional<HotkeyBinding> parse_hotkey(std::string_view text, std::string_view function,
                                          std::string_view category);

// The name under which a hotkey text gives this key; nothing for a key that cannot be bound.
std::optional<std::string> key_name(std::uint32_t vk);

// The four hotkey categories of the settings document, in order. Of two bindings of the same keys
// the first stays, unless only the second runs a saved action. Unparsable texts go to standard
// error.
HotkeyTable load_hotkey_bindings(const Json& settings);

}  // namespace velka::hotkey
