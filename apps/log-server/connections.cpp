#include "connections.hpp"

#include <algorithm>
#include <map>
#include <tuple>
#include <vector>

namespace velka::log_server {

std::size_t choose_to_close(std::span<const Connection> connections) {
    std::map<std::string_view, int> held;
    for (const auto& connection : connections) {
        if (!connection.closing) ++held[connection.peer];
    }
    std::size_t chosen = connections.size();
    const auto rank = [&](const Connection& connection) {
        return std::tuple(-held[connection.peer], connection.has_sent, connection.last_active);
    };
    for (std::size_t i = 0; i < connections.size(); ++i) {
        if (connections[i].closing) continue;
        if (chosen == connections.size() || rank(connections[i]) < rank(connections[chosen])) {
            chosen = i;
        }
    }
    return chosen;
}

Connections::Ticket Connections::enter(std::string peer) {
    const std::lock_guard lock(mutex_);
    return entries_.insert(entries_.end(), {std::move(peer), Clock::now()});
}

void Connections::note_activity(Ticket ticket) {
    const std::lock_guard lock(mutex_);
    ticket->last_active = Clock::now();
    ticket->has_sent = true;
}

bool Connections::is_closing(Ticket ticket) {
    const std::lock_guard lock(mutex_);
    return ticket->closing;
}

void Connections::leave(Ticket ticket) {
    const std::lock_guard lock(mutex_);
    if (ticket->closing) --closing_;
    entries_.erase(ticket);
}

void Connections::make_room(std::size_t waiting) {
    const std::lock_guard lock(mutex_);
    const auto free = most_ - std::min(most_, entries_.size());
    if (closing_ + free >= waiting) return;
    std::vector<Connection> all(entries_.begin(), entries_.end());
    while (closing_ + free < waiting) {
        const auto chosen = choose_to_close(all);
        if (chosen == all.size()) return;
        all[chosen].closing = true;
        std::next(entries_.begin(), static_cast<std::ptrdiff_t>(chosen))->closing = true;
        ++closing_;
    }
}

}  // namespace velka::log_server
