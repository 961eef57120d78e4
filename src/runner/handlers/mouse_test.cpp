#include <gmock/gmock.h>

#include "runner/handlers/caps_action.hpp"
#include "runner/handlers/texture_names.hpp"

namespace velka::runner {
namespace {

using testing::ElementsAre;

TEST(CapsLockOnClick, IsOnExceptForTypingNames) {
    using enum CapsAction;
    // The columns: neither, a text field, the attribute window, both.
    const struct {
        bool has_window;
        bool caps_on;
        CapsAction expected[4];
    } rows[] = {
        {false, true, {Noop, Noop, Noop, Noop}},
        {false, false, {TurnOn, TurnOn, TurnOn, Noop}},
        {true, false, {Noop, Noop, TurnOn, Noop}},
        {true, true, {Noop, TurnOff, Noop, TurnOff}},
    };
    for (const auto& [has_window, caps_on, expected] : rows) {
        for (int column = 0; column < 4; ++column) {
            EXPECT_EQ(decide_caps({has_window, caps_on, column >= 2, column % 2 == 1}),
                      expected[column])
                << has_window << caps_on << column;
        }
    }
}

TEST(TextureNames, TakeLettersAndNumbersOfAnyScript) {
    for (const char32_t character : std::u32string_view(U"aZ7_-.(（）橡éЖ５②Ⅳ\b")) {
        EXPECT_TRUE(is_texture_name_char(character)) << std::uint32_t{character};
    }
    for (const char32_t character : std::u32string_view(U"#!*/\\，。×　")) {
        EXPECT_FALSE(is_texture_name_char(character)) << std::uint32_t{character};
    }
}

TEST(TextureNames, HistoryKeepsTheLastFiveAndMatchesAnywhere) {
    TextureHistory history;
    for (const auto* name : {"最早", "Oak", "白橡木", "ÉBÈNE", "Oak", "黑橡", "Teak"})
        history.remember(name);
    EXPECT_THAT(history.matching(""), ElementsAre("Teak", "黑橡", "Oak", "ÉBÈNE", "白橡木"));
    EXPECT_THAT(history.matching(" AK "), ElementsAre("Teak", "Oak"));
    EXPECT_THAT(history.matching("橡"), ElementsAre("黑橡", "白橡木"));
    EXPECT_THAT(history.matching("bè"), ElementsAre("ÉBÈNE"));
}

}  // namespace
}  // namespace velka::runner
