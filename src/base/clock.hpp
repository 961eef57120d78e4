#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace velka {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

// Wall-clock milliseconds since 1970; 0 when the clock reads earlier.
std::uint64_t unix_time_ms();
// Milliseconds since CLOCK_START, the moment of the first call.
std::uint64_t monotonic_ms();
// The local time now, in a format of strftime.
std::string local_time_text(const char* format = "%Y-%m-%d %H:%M:%S");

void sleep_for(Clock::duration pause);
// A configured number of seconds, cut to whole milliseconds between 0 and 2^32 - 1.
Millis seconds_to_millis(double seconds);

}  // namespace velka
