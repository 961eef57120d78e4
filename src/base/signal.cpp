#include "base/signal.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>

namespace velka {
namespace {

Millis time_left(Clock::time_point deadline) {
    return std::clamp<Millis>(std::chrono::ceil<Millis>(deadline - Clock::now()), 0ms, 24h);
}

}  // namespace

#ifdef _WIN32

void Signal::Mutex::lock() {
    AcquireSRWLockExclusive(reinterpret_cast<SRWLOCK*>(&native_));
}

void Signal::Mutex::unlock() {
    ReleaseSRWLockExclusive(reinterpret_cast<SRWLOCK*>(&native_));
}

void Signal::notify_all() {
    WakeAllConditionVariable(reinterpret_cast<CONDITION_VARIABLE*>(&native_));
}

void Signal::sleep(Mutex& mutex, Clock::time_point deadline) {
    SleepConditionVariableSRW(reinterpret_cast<CONDITION_VARIABLE*>(&native_),
                              reinterpret_cast<SRWLOCK*>(&mutex.native_),
                              time_left(deadline).count(), 0);
}

#else

void Signal::Mutex::lock() {
    native_.lock();
}

void Signal::Mutex::unlock() {
    native_.unlock();
}

void Signal::notify_all() {
    native_.notify_all();
}

void Signal::sleep(Mutex& mutex, Clock::time_point deadline) {
    native_.wait_for(mutex, time_left(deadline));
}

#endif

}  // namespace velka
