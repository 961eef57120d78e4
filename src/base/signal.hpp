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

    // A lock that the waiters hold while they test their condition, and the lock of every other
    // thing that threads share. It holds no handle: the thread library's own lock makes an event
    // when two threads first meet at it and keeps it as long as it lives, so that a program that
    // runs for days would gain handles now and then.
    class Mutex {
    public:
        constexpr Mutex() = default;
        Mutex(const Mutex&) = delete;
        Mutex& operator=(const Mutex&) = delete;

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
