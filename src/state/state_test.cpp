#include <gtest/gtest.h>

#include "state/button_edges.hpp"

namespace velka::state {
namespace {

using enum MouseButton;

// The hooks see each event before the buttons' state shows it, and the state may show it a moment
// after that.
TEST(ButtonEdges, VelkasPressesAreLeftOutOfTheStateAndTheOperatorsAreNot) {
    ButtonEdges edges;
    bool down = false;
    const auto read = [&] { return edges.operators_state(Left, [&] { return down; }); };
    EXPECT_EQ(read(), false);

    // A click: read while it is on its way, once the hooks have seen it, and once the state shows
    // the release too.
    edges.sending(Left);
    edges.sending(Left);
    down = true;
    EXPECT_EQ(read(), std::nullopt);
    edges.seen(Left, true, true, Recipient::Elsewhere);
    EXPECT_EQ(read(), std::nullopt);
    edges.seen(Left, false, true, Recipient::Elsewhere);
    EXPECT_EQ(read(), std::nullopt) << "the state does not show the release yet";
    down = false;
    EXPECT_EQ(read(), false);

    // A drag holds the button between its two sends.
    edges.sending(Left);
    edges.seen(Left, true, true, Recipient::Elsewhere);
    down = true;
    EXPECT_EQ(read(), std::nullopt);
    EXPECT_EQ(edges.operators_state(Right, [] { return true; }), true) << "another button";
    edges.sending(Left);
    edges.seen(Left, false, true, Recipient::Elsewhere);
    edges.seen(Left, true, false, Recipient::Target);
    EXPECT_EQ(read(), true) << "the operator's press, at once after Velka's release";
    EXPECT_EQ(edges.recipient_of(Left, true), Recipient::Target);
    EXPECT_EQ(edges.recipient_of(Left, false), std::nullopt) << "that press is no release";
    down = false;
    EXPECT_EQ(read(), false);
}

TEST(ButtonEdges, AnEdgeSeenWhileTheStateIsReadHidesThatReading) {
    ButtonEdges edges;
    const auto reading = edges.operators_state(Left, [&] {
        edges.seen(Left, true, false, Recipient::Velka);
        return true;
    });
    EXPECT_EQ(reading, std::nullopt);
    EXPECT_EQ(edges.operators_state(Left, [] { return true; }), true);
    EXPECT_EQ(edges.recipient_of(Left, true), Recipient::Velka);
}

}  // namespace
}  // namespace velka::state
