#pragma once

#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>

#include "base/channel.hpp"
#include "base/result.hpp"
#include "base/scope_exit.hpp"
#include "base/signal.hpp"

namespace velka {

namespace detail {
void log_current_exception(std::string_view where) noexcept;
}

// Runs `body` where no exception may pass: a thread body, an export, a hook or window procedure.
// One that arrives is logged, and the result is false.
template <typename Body>
bool run_guarded(std::string_view where, Body&& body) noexcept {
    try {
        std::forward<Body>(body)();
        return true;
    } catch (...) {
        detail::log_current_exception(where);
        return false;
    }
}

void set_thread_name(std::string_view name);

// A named, guarded thread that is joined when its owner lets go. `body` may be move-only.
template <typename Body>
Result<std::jthread> start_thread(std::string name, Body body) {
    try {
        return std::jthread([name = std::move(name), body = std::move(body)]() mutable {
            set_thread_name(name);
            run_guarded(name, body);
        });
    } catch (const std::system_error& error) {
        return fail(error.code());
    }
}

// The same, for an owner that may also give up waiting. A MinGW thread that ends before it is
// detached may run again in the place of the next one started, which then never runs. So the
// thread does not end before its owner has either waited for it or let it go.
class OwnedThread {
public:
    template <typename Body>
    static Result<OwnedThread> start(std::string name, Body body);

    OwnedThread() = default;
    OwnedThread(OwnedThread&&) = default;
    OwnedThread& operator=(OwnedThread&& other) noexcept;
    ~OwnedThread() { join(); }

    [[nodiscard]] bool joinable() const { return thread_.joinable(); }
    // Its body has returned, and it only waits to be told that it may end.
    [[nodiscard]] bool ended() const { return ended_ && *ended_; }
    void join();
    // Waits for one that has ended, and lets one that still runs end by itself.
    void join_or_let_go();

private:
    std::jthread thread_;
    Sender<std::monostate> owned_;  // dropped once the owner has decided
    std::shared_ptr<std::atomic<bool>> ended_;
};

template <typename Body>
Result<OwnedThread> OwnedThread::start(std::string name, Body body) {
    auto [owned, decided] = make_channel<std::monostate>();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    auto thread = start_thread(
        std::move(name), [decided = std::move(decided), ended, body = std::move(body)]() mutable {
            const ScopeExit wait_for_owner([&] {
                *ended = true;
                decided.receive();
            });
            body();
        });
    if (!thread) return fail(thread.error());
    OwnedThread started;
    started.thread_ = std::move(*thread);
    started.owned_ = std::move(owned);
    started.ended_ = std::move(ended);
    return started;
}

// The same for a thread that nobody waits for; `body` must own all that it uses.
template <typename Body>
Result<> start_detached(std::string name, Body body) {
    auto thread = OwnedThread::start(std::move(name), std::move(body));
    if (!thread) return fail(thread.error());
    thread->join_or_let_go();
    return {};
}

// Asks loops to end. Copies share one flag.
class StopFlag {
public:
    void stop() const;
    [[nodiscard]] bool stopped() const;
    // Sleeps, but no longer than until the flag is set; true when it is.
    bool wait_for(Clock::duration pause) const;

private:
    struct State {
        Signal::Mutex mutex;
        Signal changed;
        bool stopped = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace velka
