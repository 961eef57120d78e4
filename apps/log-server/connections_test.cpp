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
        return Connection{peer, start + std::chrono::seconds(second), closing};
    };
    const Case cases[] = {
        {"the idlest of the address with most", {at("a", 0), at("b", 1), at("b", 2)}, 1},
        {"one that has just sent goes last", {at("b", 9), at("a", 0), at("b", 2)}, 2},
        {"addresses alike: the idlest of all", {at("a", 3), at("b", 1), at("a", 4), at("b", 2)}, 1},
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

TEST(Connections, ANewcomerToAFullHouseClosesOneAndLeavingCountsOnlyOnce) {
    Connections connections(3);
    const auto desktop = connections.enter("127.0.0.1");
    const auto first = connections.enter("127.0.0.2");
    const auto second = connections.enter("127.0.0.2");
    EXPECT_FALSE(connections.is_closing(first));

    const auto third = connections.enter("127.0.0.2");
    EXPECT_TRUE(connections.is_closing(first));
    EXPECT_FALSE(connections.is_closing(second));
    // Its place is already taken: its reader's leaving frees none.
    connections.leave(first);
    const auto fourth = connections.enter("127.0.0.3");
    EXPECT_TRUE(connections.is_closing(second));
    for (const auto ticket : {desktop, third, fourth}) EXPECT_FALSE(connections.is_closing(ticket));

    connections.leave(third);
    const auto fifth = connections.enter("127.0.0.3");
    for (const auto ticket : {desktop, fourth, fifth}) EXPECT_FALSE(connections.is_closing(ticket));
}

}  // namespace
}  // namespace velka::log_server
