#pragma once

#include <cstddef>
#include <list>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "base/clock.hpp"

namespace velka::log_server {

struct Connection {
    std::string peer;  // the address alone, without the port
    Clock::time_point last_active;
    bool closing = false;
};

// Which of the connections that are not closing makes room for a newcomer: the one idle longest
// of the address that holds the most. One address that keeps opening connections thereby pushes
// out its own, and one that has just sent is the last of its address to go. Its index, or the
// size when every one is closing.
std::size_t choose_to_close(std::span<const Connection> connections);

// The connections being served. When they are as many as may be, a newcomer takes the place of
// the one that choose_to_close names. Its reader sees that it is closing at its next look, which
// comes within a bounded wait, and ends: a shutdown of the socket need not end a receive that
// waits, on Windows.
class Connections {
public:
    using Ticket = std::list<Connection>::iterator;

    explicit Connections(int most) : most_(most) {}

    Ticket enter(std::string peer);
    void note_activity(Ticket ticket);
    [[nodiscard]] bool is_closing(Ticket ticket);
    void leave(Ticket ticket);

private:
    std::mutex mutex_;
    std::list<Connection> entries_;  // in the order of their arrival
    int most_;
    int served_ = 0;  // the entries that are not closing
};

}  // namespace velka::log_server
