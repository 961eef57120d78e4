#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "base/signal.hpp"

// A queue between threads, with any number of senders and one receiver. It closes when the last
// sender is gone (what is queued can still be received) or when the receiver is.
namespace velka {

inline constexpr std::size_t UNBOUNDED = std::numeric_limits<std::size_t>::max();

namespace detail {

template <typename T>
struct ChannelState {
    std::size_t capacity = UNBOUNDED;
    std::function<void()> wake;
    Signal::Mutex mutex;
    Signal changed;
    std::deque<T> items;
    bool closed = false;

    void announce() {
        changed.notify_all();
        if (wake) wake();
    }
};

// One side's share of a channel; the channel closes with it.
template <typename T>
struct ChannelEnd {
    explicit ChannelEnd(std::shared_ptr<ChannelState<T>> shared) : state(std::move(shared)) {}
    ChannelEnd(const ChannelEnd&) = delete;
    ~ChannelEnd() {
        {
            const std::lock_guard lock(state->mutex);
            state->closed = true;
        }
        state->announce();
    }

    std::shared_ptr<ChannelState<T>> state;
};

}  // namespace detail

enum class SendResult { Sent, Full, Closed };

// Copyable. One made by default belongs to no channel and counts as closed.
template <typename T>
class Sender {
public:
    Sender() = default;
    explicit Sender(std::shared_ptr<detail::ChannelState<T>> state)
        : end_(std::make_shared<detail::ChannelEnd<T>>(std::move(state))) {}

    // Waits for room in a bounded channel. False when the channel is closed.
    bool send(T item) const {
        return send_until(std::move(item), Signal::NEVER) == SendResult::Sent;
    }
    SendResult try_send(T item) const { return send_until(std::move(item), {}); }

private:
    SendResult send_until(T&& item, Clock::time_point deadline) const {
        if (!end_) return SendResult::Closed;
        auto& state = *end_->state;
        {
            const std::lock_guard lock(state.mutex);
            const auto ready = [&] { return state.closed || state.items.size() < state.capacity; };
            if (!state.changed.wait_until(state.mutex, deadline, ready)) return SendResult::Full;
            if (state.closed) return SendResult::Closed;
            state.items.push_back(std::move(item));
        }
        state.announce();
        return SendResult::Sent;
    }

    std::shared_ptr<detail::ChannelEnd<T>> end_;
};

// Move-only. One made by default belongs to no channel and counts as closed.
template <typename T>
class Receiver {
public:
    Receiver() = default;
    explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state)
        : end_(std::make_unique<detail::ChannelEnd<T>>(std::move(state))) {}

    // Each gives nothing when its time is up or the channel has ended; `ended` tells which.
    std::optional<T> receive() const { return receive_until(Signal::NEVER); }
    std::optional<T> try_receive() const { return receive_until({}); }
    std::optional<T> receive_for(Clock::duration wait) const {
        return receive_until(Clock::now() + wait);
    }
    std::optional<T> receive_until(Clock::time_point deadline) const {
        if (!end_) return std::nullopt;
        auto& state = *end_->state;
        const std::lock_guard lock(state.mutex);
        state.changed.wait_until(state.mutex, deadline,
                                 [&] { return state.closed || !state.items.empty(); });
        if (state.items.empty()) return std::nullopt;
        if (state.items.size() == state.capacity) state.changed.notify_all();
        std::optional<T> item(std::move(state.items.front()));
        state.items.pop_front();
        return item;
    }

    // Every sender is gone; items may still be queued.
    [[nodiscard]] bool closed() const {
        if (!end_) return true;
        const std::lock_guard lock(end_->state->mutex);
        return end_->state->closed;
    }

    // Closed, and nothing is left to receive.
    [[nodiscard]] bool ended() const {
        if (!end_) return true;
        const std::lock_guard lock(end_->state->mutex);
        return end_->state->closed && end_->state->items.empty();
    }

private:
    std::unique_ptr<detail::ChannelEnd<T>> end_;
};

template <typename T>
struct Channel {
    Sender<T> sender;
    Receiver<T> receiver;
};

// `wake` is called after every send and on closing, for a receiver that waits on something else,
// such as several channels and a message queue at once.
template <typename T>
Channel<T> make_channel(std::size_t capacity = UNBOUNDED, const std::function<void()>& wake = {}) {
    const auto state = std::make_shared<detail::ChannelState<T>>();
    state->capacity = capacity;
    state->wake = wake;
    return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace velka
