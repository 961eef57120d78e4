#pragma once

#include <cstddef>
#include <list>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "base/clock.hpp"
#include "base/signal.hpp"

namespace velka::log_server {

struct Connection {
    std::string peer;  // the address alone, without the port
    Clock::time_point last_active;
    bool has_sent = false;
    bool closing = false;
};

// Which of the connections that are not closing makes room for a newcomer: one of the address
// that holds the most; of those, one that has sent nothing before one that has, and then the one
// idle longest. One address that keeps opening connections thereby pushes out its own, and a
// sender that pauses outlasts those of its address that never spoke. Its index, or the size when
// every one is closing.
std::size_t choose_to_close(std::span<const Connection> connections);

// The connections being served, closing ones included. Newcomers wait for a place, and for each,
// one that is served is told to close, as choose_to_close names it. Its reader sees that at its
// next look, which comes within a bounded wait: a shutdown of the socket need not end a receive
// that waits, on Windows.
class Connections {
public:
    using Ticket = std::list<Connection>::iterator;

    explicit Connections(std::size_t most) : most_(most) {}

    Ticket enter(std::string peer);
    void note_activity(Ticket ticket);
    [[nodiscard]] bool is_closing(Ticket ticket);
    void leave(Ticket ticket);
    // Tells enough of them to close that `waiting` newcomers find a place as those leave.
    void make_room(std::size_t waiting);

private:
    Signal::Mutex mutex_;
    std::list<Connection> entries_;  // in the order of their arrival
    std::size_t most_;
    std::size_t closing_ = 0;
};

}  // namespace velka::log_server
