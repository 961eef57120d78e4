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
    edges.seen(Left, true, true, Recipient::Elsewhere, 0);
    EXPECT_EQ(read(), std::nullopt);
    edges.seen(Left, false, true, Recipient::Elsewhere, 0);
    EXPECT_EQ(read(), std::nullopt) << "the state does not show the release yet";
    down = false;
    EXPECT_EQ(read(), false);

    // A drag holds the button between its two sends.
    edges.sending(Left);
    edges.seen(Left, true, true, Recipient::Elsewhere, 0);
    down = true;
    EXPECT_EQ(read(), std::nullopt);
    EXPECT_EQ(edges.operators_state(Right, [] { return true; }), true) << "another button";
    edges.sending(Left);
    edges.seen(Left, false, true, Recipient::Elsewhere, 0);
    edges.seen(Left, true, false, Recipient::Target, 0);
    EXPECT_EQ(read(), true) << "the operator's press, at once after Velka's release";
    EXPECT_EQ(edges.recipient_of(Left, true), Recipient::Target);
    EXPECT_EQ(edges.recipient_of(Left, false), std::nullopt) << "that press is no release";
    down = false;
    EXPECT_EQ(read(), false);
}

TEST(ButtonEdges, AnEdgeSeenWhileTheStateIsReadHidesThatReading) {
    ButtonEdges edges;
    const auto reading = edges.operators_state(Left, [&] {
        edges.seen(Left, true, false, Recipient::Velka, 0);
        return true;
    });
    EXPECT_EQ(reading, std::nullopt);
    EXPECT_EQ(edges.operators_state(Left, [] { return true; }), true);
    EXPECT_EQ(edges.recipient_of(Left, true), Recipient::Velka);
}

// Whether a release is the one of a press, by the edges that the hooks saw, whoever's they were.
TEST(ButtonEdges, AReleaseIsOfThePressJustBeforeIt) {
    ButtonEdges edges;
    const auto edge = [&](bool down, DWORD time) {
        edges.seen(Left, down, false, Recipient::Velka, time);
    };
    EXPECT_EQ(edges.released_next(Left, 100, 200), std::nullopt) << "never seen";
    edge(true, 100);
    edge(false, 200);
    EXPECT_EQ(edges.released_next(Left, 100, 200), true);
    EXPECT_EQ(edges.released_next(Right, 100, 200), std::nullopt) << "another button";
    edge(true, 300);
    edges.seen(Left, false, true, Recipient::Elsewhere, 300);  // Velka's own click, in one tick
    EXPECT_EQ(edges.released_next(Left, 300, 300), true);
    edge(true, 400);
    edge(false, 500);
    EXPECT_EQ(edges.released_next(Left, 100, 200), true) << "an earlier pair";
    EXPECT_EQ(edges.released_next(Left, 100, 500), false) << "a press and a release between";
    EXPECT_EQ(edges.released_next(Left, 300, 500), false);

    // Far more edges than the hooks keep: the pair is forgotten, and the latest are known.
    for (DWORD time = 1000; time < 1400; time += 2) {
        edge(true, time);
        edge(false, time + 1);
    }
    EXPECT_EQ(edges.released_next(Left, 100, 200), std::nullopt);
    EXPECT_EQ(edges.released_next(Left, 1398, 1399), true);
    EXPECT_EQ(edges.released_next(Left, 1396, 1399), false);
}

}  // namespace
}  // namespace velka::state
