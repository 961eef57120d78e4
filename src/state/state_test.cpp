#include <gtest/gtest.h>

#include "state/own_buttons.hpp"

namespace velka::state {
namespace {

using enum MouseButton;

TEST(OwnButtons, VelkasPressesAreLeftOutOfTheStateAndTheOperatorsAreNot) {
    OwnButtons own;
    bool down = false;
    const auto read = [&] { return own.operators_state(Left, [&] { return down; }); };
    EXPECT_EQ(read(), false);

    // A click: read while it is being sent, and after.
    own.sending(Left, true);
    own.sending(Left, false);
    down = true;
    EXPECT_EQ(read(), std::nullopt);
    own.sent(Left);
    own.sent(Left);
    down = false;
    EXPECT_EQ(read(), false);

    // A drag holds the button between its two sends.
    own.sending(Left, true);
    down = true;
    own.sent(Left);
    EXPECT_EQ(read(), std::nullopt);
    EXPECT_EQ(own.operators_state(Right, [] { return true; }), true) << "another button";
    own.sending(Left, false);
    own.sent(Left);
    EXPECT_EQ(read(), true) << "the operator's press, at once after Velka's release";
    down = false;
    EXPECT_EQ(read(), false);
}

TEST(OwnButtons, AnEventSentWhileTheStateIsReadHidesThatReading) {
    OwnButtons own;
    const auto reading = own.operators_state(Left, [&] {
        own.sending(Left, false);
        own.sent(Left);
        return true;
    });
    EXPECT_EQ(reading, std::nullopt);
    EXPECT_EQ(own.operators_state(Left, [] { return true; }), true);
}

}  // namespace
}  // namespace velka::state
