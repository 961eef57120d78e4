#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

#include "base/signal.hpp"

// The three ways in which threads share a value.
namespace velka {

// A value that is reached only under its lock.
template <typename T>
class Locked {
public:
    class Access {
    public:
        Access(Signal::Mutex& mutex, T& value) : lock_(mutex), value_(value) {}
        T& operator*() const { return value_; }
        T* operator->() const { return &value_; }

    private:
        std::lock_guard<Signal::Mutex> lock_;
        T& value_;
    };

    Locked() = default;
    explicit Locked(T value) : value_(std::move(value)) {}

    [[nodiscard]] Access lock() const { return {mutex_, value_}; }
    [[nodiscard]] T get() const { return *lock(); }
    void set(T value) { exchange(std::move(value)); }
    T exchange(T value) { return std::exchange(*lock(), std::move(value)); }

private:
    mutable Signal::Mutex mutex_;
    mutable T value_{};
};

// A read-only value that a reload replaces whole; readers keep the one they hold. Never null.
template <typename T>
class Snapshot {
public:
    Snapshot() : Snapshot(T{}) {}
    explicit Snapshot(T value) : current_(std::make_shared<const T>(std::move(value))) {}

    [[nodiscard]] std::shared_ptr<const T> get() const { return current_.get(); }
    void set(T value) { current_.set(std::make_shared<const T>(std::move(value))); }

private:
    Locked<std::shared_ptr<const T>> current_;
};

// A process-wide slot that is filled at most once and read without waiting. Its value is never
// destroyed, so it stays valid for threads that run while the process ends.
template <typename T>
class OnceSlot {
public:
    // False when the slot was filled already; it keeps its first value.
    bool set(T value) {
        auto* const fresh = new T(std::move(value));
        T* empty = nullptr;
        if (value_.compare_exchange_strong(empty, fresh)) return true;
        delete fresh;
        return false;
    }

    // Null while empty.
    [[nodiscard]] const T* get() const { return value_.load(); }

private:
    std::atomic<T*> value_ = nullptr;
};

}  // namespace velka
