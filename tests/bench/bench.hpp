#pragma once

#include <string>
#include <vector>

#include "tests/rig/rig.hpp"
#include "tests/rig/usage.hpp"

namespace velka::bench {

// Durations, in milliseconds.
class Samples {
public:
    void add(Clock::duration duration);
    [[nodiscard]] double median() const { return quantile(0.5); }
    // "median / 99th percentile ms"
    [[nodiscard]] std::string text() const;

private:
    [[nodiscard]] double quantile(double share) const;

    std::vector<double> sorted_;
};

Clock::duration time_of(const auto& action) {
    const auto start = Clock::now();
    action();
    return Clock::now() - start;
}

// One line of the table. Goals are judged by medians.
void report(std::string_view what, std::string_view measured, std::string_view goal, bool met);

// baseline.exe, ready.
rig::Program start_baseline(std::vector<std::string> arguments = {});
// Watches a process that has nothing to do, and reports it against an empty program.
void report_idle(std::string_view what, const os::Process& process, double most_percent,
                 double most_megabytes);

void measure_desktop();
void measure_ring();
// `folder` holds 100000\a.dxf and 400000\a.dxf; ezdxf took that long over the first.
void measure_converter(const fs::path& folder, double ezdxf_seconds);
void measure_log_server();

}  // namespace velka::bench
