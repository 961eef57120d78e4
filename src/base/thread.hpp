#pragma once

#include <atomic>
#include <exception>
#include <memory>
#include <optional>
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

namespace detail {
// What an owned thread and its owner share.
struct ThreadEnd {
    std::atomic<bool> ended = false;   // its body has returned
    std::atomic<bool> let_go = false;  // set before the owner lets it go
    bool leaving = false;              // past its last step; under the lock of those let go
};

void keep_let_go(std::jthread thread, std::shared_ptr<ThreadEnd> end);
// The last step of a thread that was let go. It returns only while the process is not ending.
void leave_let_go(ThreadEnd& end);
}  // namespace detail

// Under Wine, a process that ends while one of its threads is ending now and then dies of a
// segmentation fault or hangs: the system tells that thread to stop after it has let go of its
// own state. A thread with an owner is joined before the owner goes, and those let go once they
// have ended. Here, as the process ends, those ending are waited for, and one whose body returns
// later no longer ends but is ended with the process. It runs by itself within exit(); a program
// that ends its process otherwise calls it first.
void hold_let_go_threads();

// The same, for an owner that may also give up waiting. A MinGW thread that ends before it is
// detached may run again in the place of the next one started, which then never runs. So the
// thread does not end before its owner has either waited for it or let it go, and one let go is
// kept rather than detached.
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
    [[nodiscard]] bool ended() const { return end_ && end_->ended; }
    void join();
    // Waits for one that has ended, and lets one that still runs end by itself.
    void join_or_let_go();

private:
    std::jthread thread_;
    Sender<std::monostate> owned_;  // dropped once the owner has decided
    std::shared_ptr<detail::ThreadEnd> end_;
};

template <typename Body>
Result<OwnedThread> OwnedThread::start(std::string name, Body body) {
    auto [owned, decided] = make_channel<std::monostate>();
    auto end = std::make_shared<detail::ThreadEnd>();
    auto thread = start_thread(
        std::move(name), [decided = std::move(decided), end, body = std::move(body)]() mutable {
            const ScopeExit wait_for_owner([&] {
                end->ended = true;
                decided.receive();
                if (end->let_go) detail::leave_let_go(*end);
            });
            body();
        });
    if (!thread) return fail(thread.error());
    OwnedThread started;
    started.thread_ = std::move(*thread);
    started.owned_ = std::move(owned);
    started.end_ = std::move(end);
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

// Starts a thread that does `work` with each value sent to it; of those that come while it is at
// work, with the latest alone. Nothing where the thread cannot be started.
template <typename T, typename Work>
std::optional<Sender<T>> start_latest_worker(std::string name, Work work) {
    auto channel = make_channel<T>();
    auto worker = [name, work = std::move(work), latest = std::move(channel.receiver)]() mutable {
        while (auto value = latest.receive()) {
            while (auto newer = latest.try_receive()) value = std::move(newer);
            run_guarded(name, [&] { work(std::move(*value)); });
        }
    };
    if (!start_detached(std::move(name), std::move(worker))) return std::nullopt;
    return std::move(channel.sender);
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
