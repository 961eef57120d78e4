#pragma once

#include "base/clock.hpp"
#include "base/json_fwd.hpp"

// What the start-up and the reload both take from "全局设置" of the settings document.
namespace velka::runner {

const Json& global_settings(const Json& settings);

// Sets the Caps Lock and window switches; each is on unless the document turns it off.
void apply_switches(const Json& settings);
bool intercepts_physical_mouse(const Json& settings);

struct FocusTracking {
    double interval = 0;  // seconds between polls

    // An interval this short asks for window events instead.
    [[nodiscard]] bool event_driven() const;
};

FocusTracking focus_tracking(const Json& settings);
Millis child_poll_interval(const Json& settings);

}  // namespace velka::runner
