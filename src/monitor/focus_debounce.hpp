#pragma once

#include <optional>
#include <string_view>

#include "base/clock.hpp"

namespace velka::monitor {

// Windows of the shell that hold the foreground for a moment while the operator switches programs.
constexpr bool is_transition_class(std::string_view class_name) {
    return class_name == "XamlExplorerHostIslandWindow" || class_name == "ForegroundStaging" ||
           class_name == "Shell_TrayWnd";
}

// Puts off the look at the real foreground until a burst of changes is over.
class FocusDebounce {
public:
    enum class Verdict { NotDue, Silenced, Due };

    // Replaces an earlier deadline.
    void schedule(Clock::time_point now, bool transition) {
        deadline_ = now + (transition ? TRANSITION_DELAY : DELAY);
    }
    // A look that falls due shortly after this is dropped.
    void silence(Clock::time_point now) { silent_until_ = now + SILENCE; }

    [[nodiscard]] bool pending() const { return deadline_.has_value(); }

    // A deadline is reported once.
    Verdict take(Clock::time_point now) {
        if (!deadline_ || now < *deadline_) return Verdict::NotDue;
        deadline_.reset();
        return now < silent_until_ ? Verdict::Silenced : Verdict::Due;
    }

private:
    static constexpr auto DELAY = 50ms;
    static constexpr auto TRANSITION_DELAY = 150ms;
    static constexpr auto SILENCE = 150ms;

    std::optional<Clock::time_point> deadline_;
    Clock::time_point silent_until_;
};

}  // namespace velka::monitor
