#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "dlls/winwatch/exports.hpp"

namespace velka::winwatch {

// The newest records that have not been fetched. Its user does the locking.
class EventRing {
public:
    static constexpr std::uint32_t CAPACITY = 256;

    // A full ring drops its oldest record.
    void push(const WindowEventRecord& record) {
        if (write_index_ - read_index_ == CAPACITY) {
            ++read_index_;
            ++dropped_;
        }
        slots_[write_index_++ % CAPACITY] = record;
    }

    std::size_t fetch(std::span<WindowEventRecord> out) {
        std::size_t count = 0;
        while (count < out.size() && read_index_ != write_index_) {
            out[count++] = slots_[read_index_++ % CAPACITY];
        }
        return count;
    }

    [[nodiscard]] std::uint32_t dropped() const { return dropped_; }
    void reset_dropped() { dropped_ = 0; }

private:
    std::array<WindowEventRecord, CAPACITY> slots_{};
    std::uint32_t write_index_ = 0;  // both wrap around
    std::uint32_t read_index_ = 0;
    std::uint32_t dropped_ = 0;
};

}  // namespace velka::winwatch
