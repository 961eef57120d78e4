#pragma once

#include <mutex>

#include "base/clock.hpp"

#ifndef _WIN32
#include <condition_variable>
#endif

namespace velka {

// A condition variable. MinGW's own times out by the wall clock, so that setting the clock back
// would stall every timed wait; this one does not, and it wakes faster.
class Signal {
public:
    static constexpr auto NEVER = Clock::time_point::max();

    // A lock that the waiters hold while they test their condition.
    class Mutex {
    public:
        void lock();
        void unlock();

    private:
        friend Signal;
#ifdef _WIN32
        void* native_ = nullptr;
#else
        std::mutex native_;
#endif
    };

    // With `mutex` locked, waits until `ready()` or the deadline, and returns `ready()`.
    template <typename Predicate>
    bool wait_until(Mutex& mutex, Clock::time_point deadline, Predicate ready) {
        while (!ready()) {
            if (Clock::now() >= deadline) return false;
            sleep(mutex, deadline);
        }
        return true;
    }

    void notify_all();

private:
    void sleep(Mutex& mutex, Clock::time_point deadline);

#ifdef _WIN32
    void* native_ = nullptr;
#else
    std::condition_variable_any native_;
#endif
};

}  // namespace velka
