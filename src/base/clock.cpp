#include "base/clock.hpp"

#include <algorithm>
#include <array>
#include <ctime>
#include <thread>

namespace velka {

std::uint64_t unix_time_ms() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::max(std::chrono::duration_cast<Millis>(now), 0ms).count();
}

std::uint64_t monotonic_ms() {
    static const auto CLOCK_START = Clock::now();
    return std::chrono::duration_cast<Millis>(Clock::now() - CLOCK_START).count();
}

std::string local_time_text(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    std::array<char, 64> text;
    return {text.data(), std::strftime(text.data(), text.size(), format, &local)};
}

void sleep_for(Clock::duration pause) {
    std::this_thread::sleep_for(pause);
}

Millis seconds_to_millis(double seconds) {
    if (!(seconds > 0)) return 0ms;
    return Millis(static_cast<std::int64_t>(std::min(seconds * 1000, double{UINT32_MAX})));
}

}  // namespace velka
