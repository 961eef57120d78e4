#include "connections.hpp"

#include <gmock/gmock.h>

namespace velka::log_server {
namespace {

TEST(Connections, MakeRoomFromTheAddressThatHoldsTheMost) {
    const Clock::time_point start;
    struct Case {
        const char* name;
        std::vector<Connection> connections;
        std::size_t chosen;
    };
    const auto at = [&](const char* peer, int second, bool closing = false) {
        return Connection{peer, start + std::chrono::seconds(second), true, closing};
    };
    const auto silent = [&](const char* peer, int second) {
        return Connection{peer, start + std::chrono::seconds(second), false, false};
    };
    const Case cases[] = {
        {"the idlest of the address with most", {at("a", 0), at("b", 1), at("b", 2)}, 1},
        {"one that has just sent goes last", {at("b", 9), at("a", 0), at("b", 2)}, 2},
        {"addresses alike: the idlest of all", {at("a", 3), at("b", 1), at("a", 4), at("b", 2)}, 1},
        {"one that never spoke before an idler one that has",
         {at("a", 0), silent("a", 5), silent("a", 4), at("b", 0)},
         2},
        {"but only within its address", {silent("a", 0), at("b", 1), at("b", 2)}, 1},
        {"closing ones count for nothing",
         {at("b", 0, true), at("b", 1, true), at("a", 2), at("a", 3), at("b", 4)},
         2},
        {"every one closing", {at("a", 0, true)}, 1},
        {"none", {}, 0},
    };
    for (const auto& [name, connections, chosen] : cases) {
        EXPECT_EQ(choose_to_close(connections), chosen) << name;
    }
}

TEST(Connections, EachNewcomerThatFindsNoPlaceClosesOneAndOnlyOne) {
    Connections connections(3);
    const auto desktop = connections.enter("127.0.0.1");
    connections.note_activity(desktop);
    const auto first = connections.enter("127.0.0.2");
    connections.make_room(1);
    EXPECT_FALSE(connections.is_closing(first));

    const auto second = connections.enter("127.0.0.2");
    connections.make_room(1);
    EXPECT_TRUE(connections.is_closing(first));
    // Asked again for the same newcomer, or for none.
    connections.make_room(1);
    connections.make_room(0);
    EXPECT_FALSE(connections.is_closing(second));

    connections.make_room(2);
    EXPECT_TRUE(connections.is_closing(second));
    // Its place is one of those made.
    connections.leave(first);
    connections.make_room(2);
    EXPECT_FALSE(connections.is_closing(desktop));
    const auto third = connections.enter("127.0.0.3");
    connections.make_room(1);
    for (const auto ticket : {desktop, third}) EXPECT_FALSE(connections.is_closing(ticket));
    // Two addresses of one each: the one that has not spoken.
    connections.leave(second);
    connections.make_room(2);
    EXPECT_TRUE(connections.is_closing(third));
    EXPECT_FALSE(connections.is_closing(desktop));
}

}  // namespace
}  // namespace velka::log_server
