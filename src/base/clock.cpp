/*
 * Reads the wall clock and the steady clock, formats local time, and pauses a thread. On Windows a
 * pause first tries a high-resolution timer and falls back on the standard sleep if that fails;
 * elsewhere it uses the standard sleep directly.
 */
#include "base/clock.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <array>
#include <ctime>
#include <thread>

namespace velka {
namespace {

#ifdef _WIN32
// An ordinary sleep ends on a tick of the system's clock, so that 3 ms take 16. False when there is
// no finer timer, as before Windows 10 1803.
bool sleep_precisely(Clock::duration pause) {
    using TimerUnits = std::chrono::duration<LONGLONG, std::ratio<1, 10'000'000>>;
    constexpr DWORD HIGH_RESOLUTION = 0x2;  // MinGW lacks CREATE_WAITABLE_TIMER_HIGH_RESOLUTION

    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (timer == nullptr) return false;
    // A negative due time is relative, in units of 100 ns: 3 ms becomes -30000. Rounding up keeps
    // the pause from being cut short.
    const LARGE_INTEGER from_now{.QuadPart = -std::chrono::ceil<TimerUnits>(pause).count()};
    const bool slept = SetWaitableTimer(timer, &from_now, 0, nullptr, nullptr, FALSE) &&
                       WaitForSingleObject(timer, INFINITE) == WAIT_OBJECT_0;
    CloseHandle(timer);
    return slept;
}
#endif

}  // namespace

std::uint64_t unix_time_ms() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // Clamped while still signed; a negative count would turn into a huge unsigned one.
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
    // strftime gives 0 when the result and its terminator do not fit in 64 characters, and the
    // text is then empty.
    return {text.data(), std::strftime(text.data(), text.size(), format, &local)};
}

void sleep_for(Clock::duration pause) {
#ifdef _WIN32
    if (pause <= 0ms || sleep_precisely(pause)) return;
#endif
    std::this_thread::sleep_for(pause);
}

Millis seconds_to_millis(double seconds) {
    // Written as a negation so that NaN gives 0 too.
    if (!(seconds > 0)) return 0ms;
    // The limit is applied before the cast, which is undefined for a double out of range. 1.5
    // gives 1500, and 0.0019 gives 1.
    return Millis(static_cast<std::int64_t>(std::min(seconds * 1000, double{UINT32_MAX})));
}

}  // namespace velka
