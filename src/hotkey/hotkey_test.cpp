#include <windows.h>

#include <gmock/gmock.h>

#include "base/json.hpp"
#include "base/text.hpp"
#include "hotkey/binding.hpp"
#include "hotkey/blocked_keys.hpp"
#include "hotkey/matcher.hpp"

namespace velka::hotkey {
namespace {

using state::MouseButton;

// Each binding's function is its own text, after `prefix`.
HotkeyTable table_of(std::initializer_list<std::string> texts, const std::string& prefix = "") {
    HotkeyTable table;
    for (const auto& text : texts) table.push_back(parse_hotkey(text, prefix + text, "").value());
    return table;
}

template <typename Items>
std::string functions_of(const Items& items) {
    std::vector<std::string> names;
    names.reserve(items.size());
    for (const auto& item : items) names.push_back(item.function);
    return join(names, " ");
}

TEST(HotkeyText, ParsesQualifiersAndKeys) {
    const std::pair<const char*, KeyCombination> cases[] = {
        {"Ctrl+Shift+A", {{.ctrl = true, .shift = true}, 'A'}},
        {"control+ 7 ", {{.ctrl = true}, '7'}},
        {"left+RIGHT+q", {{}, 'Q', MouseButton::Right}},
        {"win+alt+F10", {{.alt = true, .win = true}, VK_F10}},
        {"middle+alt", {{}, VK_MENU, MouseButton::Middle}},
        {"ctrl+~", {{.ctrl = true}, VK_OEM_3}},
        {"=", {{}, VK_OEM_PLUS}},
    };
    for (const auto& [text, keys] : cases) {
        const auto binding = parse_hotkey(text, "功能", "分类");
        ASSERT_TRUE(binding) << text;
        EXPECT_EQ(binding->keys, keys) << text;
        EXPECT_EQ(binding->hotkey, text);
    }
    for (const auto* text : {"", "+a", "a+", "ctrl++a", "ctrl +a", " ctrl+a", "ctrl+left", "f13"}) {
        EXPECT_FALSE(parse_hotkey(text, "", "")) << text;
    }
}

TEST(HotkeyText, LoadsCategoriesInOrderAndSettlesDuplicates) {
    const auto settings = parse_json(R"({
        "核心功能": {"Ctrl+A": "later", "B": "action:b", "C": "action:c2", "f13": "bad", "d": 4},
        "系统控制": ["e"],
        "基础功能": {"ctrl+a": "first", "b": "replaced", "c": "action:c1"},
        "双功能热键": {"z": "top"},
        "全局设置": {"y": "no hotkey"}})");
    EXPECT_EQ(functions_of(load_hotkey_bindings(*settings)), "top first action:b action:c1");
    EXPECT_TRUE(load_hotkey_bindings(Json::array()).empty());
}

TEST(HotkeyMatching, FiresWhatTheSituationAllows) {
    const auto actions = table_of({"ctrl+a", "5"}, "action:");
    const auto bindings = table_of(
        {"ctrl+a", "q", "left+q", "right+q", "win+q", "shift+ctrl", "left+alt", "f1", "esc", "7"});
    const Situation overlay{.overlay_active = true};
    const Situation consumed{.overlay_active = true, .right_click_consumed = true};
    const Situation capture{.digit_capture = true};
    const Situation capture_in_box{.overlay_active = true, .digit_capture = true};
    const Situation paused{.paused = true, .digit_capture = true};
    using enum MouseButton;

    const struct {
        std::vector<std::uint32_t> keys;  // pressed in this order
        const char* fired;                // by the last one
        std::vector<MouseButton> buttons;
        Situation situation;
    } cases[] = {
        {{'Q'}, "q"},
        {{VK_LSHIFT, 'Q'}, ""},
        {{VK_RWIN, 'Q'}, "win+q"},
        {{VK_RCONTROL, 'A'}, "action:ctrl+a"},
        {{VK_LSHIFT, VK_LCONTROL}, "shift+ctrl"},
        {{VK_LCONTROL}, ""},
        {{VK_LMENU}, "left+alt", {Left}},
        {{'Q'}, "left+q right+q", {Left, Right}},
        {{'Q'}, "", {Middle}},
        {{'Q'}, "q", {X1}},
        {{'Q'}, "", {}, overlay},
        {{'Q'}, "right+q", {Right}, overlay},
        {{'Q'}, "left+q", {Left, Right}, consumed},
        {{'Q'}, "", {}, {.x2_middle_mode = true}},
        {{'Q'}, "left+q", {Left}, {.x2_middle_mode = true}},
        {{'7'}, "文本7", {}, capture},
        {{VK_NUMPAD3}, "文本3", {}, capture},
        {{'5'}, "action:5", {}, capture},
        {{'7'}, "", {}, capture_in_box},
        {{'7'}, "", {}, {.overlay_active = true, .x2_middle_mode = true, .digit_capture = true}},
        {{'3'}, "文本3", {Middle}, capture_in_box},
        {{'7'}, "", {}, paused},
        {{'Q'}, "", {}, paused},
        {{VK_F1}, "f1", {}, paused},
        {{VK_ESCAPE}, "esc", {}, paused},
        {{'5'}, "action:5", {}, paused},
    };
    for (const auto& row : cases) {
        auto situation = row.situation;
        situation.is_button_down = [&](MouseButton button) {
            return std::ranges::count(row.buttons, button) > 0;
        };
        KeyTracker keyboard;
        KeyPress press;
        for (const auto vk : row.keys) press = keyboard.on_key({true, vk}).value();
        EXPECT_EQ(functions_of(find_hits(press, actions, bindings, situation)), row.fired)
            << "row " << &row - cases;
    }
}

// Only a captured digit that no field got stands for its preset text.
TEST(HotkeyMatching, AHitSaysWhetherTheHooksKeptItsKeyBack) {
    const auto bindings = table_of({"q"});
    for (const bool kept_back : {false, true}) {
        for (const auto vk : std::initializer_list<std::uint32_t>{'Q', '7'}) {
            KeyTracker keyboard;
            const auto press = keyboard.on_key({true, vk, 0, kept_back}).value();
            const Situation capture{.digit_capture = true,
                                    .is_button_down = [](MouseButton) { return false; }};
            const auto hits = find_hits(press, {}, bindings, capture);
            ASSERT_EQ(hits.size(), 1);
            EXPECT_EQ(hits[0].kept_back, kept_back) << hits[0].function;
        }
    }
}

// A digit that reached a window is that window's text; one that the hooks kept back reached none,
// so it is a hit all the same, for the handler to type into the box or to enter as its preset.
TEST(HotkeyMatching, ACapturedDigitKeptBackIsAHitWhereOneThatReachedAWindowIsRefused) {
    using enum MouseButton;
    const struct {
        Situation situation;
        std::vector<MouseButton> buttons;
        const char* reached;    // the hotkey of the hit when the digit reached a window
        const char* kept_back;  // and when the hooks kept it back
    } cases[] = {
        {{.overlay_active = true}, {}, "", "3"},
        {{.x2_middle_mode = true}, {}, "", "3"},
        {{.overlay_active = true, .x2_middle_mode = true}, {}, "", "3"},
        {{.overlay_active = true, .right_click_consumed = true}, {Right}, "", "3"},
        {{.overlay_active = true}, {Middle}, "middle+3", "middle+3"},
        {{}, {}, "3", "3"},
        {{.paused = true}, {}, "", ""},
    };
    for (const auto& row : cases) {
        for (const bool kept_back : {false, true}) {
            auto situation = row.situation;
            situation.digit_capture = true;
            situation.is_button_down = [&](MouseButton button) {
                return std::ranges::count(row.buttons, button) > 0;
            };
            KeyTracker keyboard;
            const auto hits =
                find_hits(keyboard.on_key({true, '3', 0, kept_back}).value(), {}, {}, situation);
            const std::string expected = kept_back ? row.kept_back : row.reached;
            ASSERT_EQ(hits.size(), expected.empty() ? 0 : 1) << "row " << &row - cases;
            if (expected.empty()) continue;
            EXPECT_EQ(hits[0].hotkey, expected) << "row " << &row - cases;
            EXPECT_EQ(hits[0].function, "文本3");
            EXPECT_EQ(hits[0].kept_back, kept_back);
        }
    }
}

// The guard takes a hit with a button in its hotkey for a chord, not for typing.
TEST(HotkeyMatching, ACapturedDigitNamesTheButtonHeldWithIt) {
    using enum MouseButton;
    for (const auto& [buttons, hotkey] :
         std::initializer_list<std::pair<std::vector<MouseButton>, const char*>>{
             {{}, "3"}, {{Middle}, "middle+3"}, {{Left, Right}, "left+3"}, {{X1}, "3"}}) {
        KeyTracker keyboard;
        const Situation capture{.digit_capture = true, .is_button_down = [&](MouseButton button) {
                                    return std::ranges::count(buttons, button) > 0;
                                }};
        const auto hits = find_hits(keyboard.on_key({true, '3'}).value(), {}, {}, capture);
        ASSERT_EQ(hits.size(), 1);
        EXPECT_EQ(hits[0].hotkey, hotkey);
        EXPECT_EQ(hits[0].function, "文本3");
    }
}

// Only these are judged as they go down; a key that is left out would give its hit to nobody.
TEST(HotkeyMatching, TheBoundKeysAreThoseThatABindingCanFire) {
    const auto keys = bound_keys(table_of({"q", "ctrl+shift+m", "middle+alt", "left+w", "F1"}));
    for (const int vk : {int{'Q'}, int{'M'}, int{'W'}, VK_F1, VK_MENU, VK_LMENU, VK_RMENU}) {
        EXPECT_TRUE(keys[vk]) << vk;
    }
    for (const int vk : {int{'J'}, int{'A'}, VK_CONTROL, VK_LSHIFT, VK_F2}) {
        EXPECT_FALSE(keys[vk]) << vk;
    }
}

TEST(KeyTracker, TellsARepeatFromANewPress) {
    KeyTracker keyboard;
    const auto repeats = [&](std::uint32_t time) {
        return keyboard.on_key({true, VK_ESCAPE, time}).value().repeat;
    };
    EXPECT_FALSE(repeats(0xFFFFFF00));
    EXPECT_TRUE(repeats(250)) << "the tick count has wrapped";
    EXPECT_FALSE(keyboard.on_key({false, VK_RETURN, 260}));
    EXPECT_TRUE(repeats(280)) << "another key was released";
    EXPECT_FALSE(keyboard.on_key({false, VK_ESCAPE, 300}));
    EXPECT_FALSE(repeats(310));
    EXPECT_FALSE(repeats(60'000)) << "the release was missed";
}

// "+" is a press while the block does not apply, "+b" one while it does, "-" a release.
TEST(BlockedKeys, KeepBackTheReleaseOfAPressThatTheyKeptBack) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"+b -", "swallowed swallowed"},
        {"+b +b -", "swallowed swallowed swallowed"},
        {"+ -", "passed passed"},
        {"+ +b -", "passed swallowed passed"},
        {"+b + -", "swallowed passed passed"},
        {"-", "passed"},
        {"+b - +b - -", "swallowed swallowed swallowed swallowed passed"},
    };
    for (const auto& [script, expected] : cases) {
        BlockedKeys keys;
        std::vector<std::string> outcomes;
        for (const auto step : split(script, " ")) {
            const bool swallowed = keys.swallows(VK_LWIN, step[0] == '+', step == "+b");
            outcomes.emplace_back(swallowed ? "swallowed" : "passed");
        }
        EXPECT_EQ(join(outcomes, " "), expected) << script;
    }
    BlockedKeys keys;
    EXPECT_TRUE(keys.swallows('3', true, true));
    EXPECT_FALSE(keys.swallows(VK_LWIN, false, true)) << "each key on its own";
    EXPECT_FALSE(keys.swallows(0x1234, true, true));
}

}  // namespace
}  // namespace velka::hotkey
