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

// The same for a thread that nobody waits for; `body` must own all that it uses. The body begins
// only once its thread is detached: a MinGW thread that ends before may run again in the place of
// the next one started, which then never runs.
template <typename Body>
Result<> start_detached(std::string name, Body body) {
    auto [detached, begin] = make_channel<std::monostate>(1);
    auto thread =
        start_thread(std::move(name), [begin = std::move(begin), body = std::move(body)]() mutable {
            begin.receive();
            body();
        });
    if (!thread) return fail(thread.error());
    thread->detach();
    detached.try_send({});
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
