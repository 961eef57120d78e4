#include "monitor/monitor_event.hpp"

#include <fmt/core.h>

#include "base/quote.hpp"

namespace velka::monitor {
namespace {

INT_PTR number(HWND window) {
    return reinterpret_cast<INT_PTR>(window);
}

struct Describe {
    std::string operator()(const TargetBound& event) const {
        return fmt::format("TargetBound {{ hwnd: {}, pid: {}, title: {} }}", number(event.hwnd),
                           event.pid, quoted_text(event.title));
    }
    std::string operator()(TargetLost) const { return "TargetLost"; }
    std::string operator()(FocusEntered) const { return "FocusEntered"; }
    std::string operator()(FocusLeft) const { return "FocusLeft"; }
    std::string operator()(ForegroundInProcess event) const {
        return fmt::format("ForegroundInProcess {{ hwnd: {}, pid: {} }}", number(event.hwnd),
                           event.pid);
    }
    std::string operator()(ChildDestroyed event) const {
        return fmt::format("ChildDestroyed {{ hwnd: {} }}", number(event.hwnd));
    }
};

}  // namespace

std::string event_text(const MonitorEvent& event) {
    return std::visit(Describe{}, event);
}

}  // namespace velka::monitor
