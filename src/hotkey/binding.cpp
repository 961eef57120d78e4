#include "hotkey/binding.hpp"

#include <windows.h>

#include <algorithm>

#include "base/json.hpp"
#include "base/log.hpp"
#include "base/text.hpp"

namespace velka::hotkey {
namespace {

using state::MouseButton;

constexpr std::string_view CATEGORIES[] = {"双功能热键", "基础功能", "系统控制", "核心功能"};

struct KeyName {
    std::string_view name;
    std::uint32_t vk;
};

// Besides the letters and the digits.
constexpr KeyName KEY_NAMES[] = {
    {"f1", VK_F1},         {"f2", VK_F2},         {"f3", VK_F3},           {"f4", VK_F4},
    {"f5", VK_F5},         {"f6", VK_F6},         {"f7", VK_F7},           {"f8", VK_F8},
    {"f9", VK_F9},         {"f10", VK_F10},       {"f11", VK_F11},         {"f12", VK_F12},
    {"esc", VK_ESCAPE},    {"escape", VK_ESCAPE}, {"enter", VK_RETURN},    {"return", VK_RETURN},
    {"tab", VK_TAB},       {"space", VK_SPACE},   {"backspace", VK_BACK},  {"del", VK_DELETE},
    {"delete", VK_DELETE}, {"ctrl", VK_CONTROL},  {"control", VK_CONTROL}, {"shift", VK_SHIFT},
    {"alt", VK_MENU},      {"win", VK_LWIN},      {";", VK_OEM_1},         {"=", VK_OEM_PLUS},
    {",", VK_OEM_COMMA},   {"-", VK_OEM_MINUS},   {"_", VK_OEM_MINUS},     {".", VK_OEM_PERIOD},
    {"/", VK_OEM_2},       {"`", VK_OEM_3},       {"~", VK_OEM_3},         {"[", VK_OEM_4},
    {"\\", VK_OEM_5},      {"]", VK_OEM_6},
};

struct Qualifier {
    std::string_view word;
    bool ModifierState::* modifier = nullptr;
    std::optional<MouseButton> button;
};

constexpr Qualifier QUALIFIERS[] = {
    {"ctrl", &ModifierState::ctrl},         {"control", &ModifierState::ctrl},
    {"shift", &ModifierState::shift},       {"alt", &ModifierState::alt},
    {"win", &ModifierState::win},           {"left", nullptr, MouseButton::Left},
    {"right", nullptr, MouseButton::Right}, {"middle", nullptr, MouseButton::Middle},
};

std::optional<std::uint32_t> key_code(std::string_view name) {
    if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') return name[0] - 'a' + 'A';
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') return name[0];
    const auto* const key = std::ranges::find(KEY_NAMES, name, &KeyName::name);
    if (key == std::end(KEY_NAMES)) return std::nullopt;
    return key->vk;
}

bool runs_action(const HotkeyBinding& binding) {
    return binding.function.starts_with(ACTION_PREFIX);
}

void add_binding(HotkeyTable& table, HotkeyBinding binding) {
    const auto earlier = std::ranges::find(table, binding.keys, &HotkeyBinding::keys);
    if (earlier == table.end()) {
        table.push_back(std::move(binding));
    } else if (runs_action(binding) && !runs_action(*earlier)) {
        *earlier = std::move(binding);
    }
}

}  // namespace

std::optional<HotkeyBinding> parse_hotkey(std::string_view text, std::string_view function,
                                          std::string_view category) {
    const auto lowered = to_lower(text);
    auto words = split(lowered, "+");
    const auto vk = key_code(trim(words.back()));
    if (!vk) return std::nullopt;
    words.pop_back();

    KeyCombination keys{.vk = *vk};
    for (const auto word : words) {
        const auto* const qualifier = std::ranges::find(QUALIFIERS, word, &Qualifier::word);
        if (qualifier == std::end(QUALIFIERS)) return std::nullopt;
        if (qualifier->button) {
            keys.mouse_button = qualifier->button;
        } else {
            keys.modifiers.*qualifier->modifier = true;
        }
    }
    return HotkeyBinding{std::string(text), std::string(function), std::string(category), keys};
}

std::optional<std::string> key_name(std::uint32_t vk) {
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) {
        return to_lower(std::string(1, static_cast<char>(vk)));
    }
    const auto* const key = std::ranges::find(KEY_NAMES, vk, &KeyName::vk);
    if (key == std::end(KEY_NAMES)) return std::nullopt;
    return std::string(key->name);
}

HotkeyTable load_hotkey_bindings(const Json& settings) {
    HotkeyTable table;
    for (const auto category : CATEGORIES) {
        const Json& section = member(settings, category);
        if (!section.is_object()) continue;
        for (const auto& [text, function] : section.items()) {
            if (!function.is_string()) continue;
            if (auto binding = parse_hotkey(text, function.get<std::string>(), category)) {
                add_binding(table, std::move(*binding));
            } else {
                print_error("⚠️ 无法解析热键: '{}' (分类: {})", text, category);
            }
        }
    }
    return table;
}

}  // namespace velka::hotkey
