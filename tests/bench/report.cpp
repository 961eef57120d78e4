#include <algorithm>

#include "base/log.hpp"
#include "bench.hpp"
#include "os/system.hpp"

namespace velka::bench {
namespace {

constexpr auto SETTLING = 15s;  // for what a start sets off once, such as Qt's font clean-up
constexpr auto WATCHING = 20s;

}  // namespace

void Samples::add(Clock::duration duration) {
    const double value = std::chrono::duration<double, std::milli>(duration).count();
    sorted_.insert(std::ranges::upper_bound(sorted_, value), value);
}

double Samples::quantile(double share) const {
    return sorted_.at(static_cast<std::size_t>(share * static_cast<double>(sorted_.size())));
}

std::string Samples::text() const {
    return fmt::format("{:.2f} / {:.2f} ms", median(), quantile(0.99));
}

void report(std::string_view what, std::string_view measured, std::string_view goal, bool met) {
    print_line("| {:<36} | {:<62} | {:<14} | {:<6} |", what, measured, goal,
               met ? "met" : "MISSED");
}

rig::Program start_baseline(std::vector<std::string> arguments) {
    rig::Program baseline(os::program_folder() / "baseline.exe", std::move(arguments));
    if (!baseline.prints("ready")) throw std::runtime_error("the baseline did not start");
    return baseline;
}

void report_idle(std::string_view what, const os::Process& process, double most_percent,
                 double most_megabytes) {
    const auto empty = start_baseline();
    sleep_for(SETTLING);
    const auto before = rig::usage_of(process);
    sleep_for(WATCHING);
    const auto after = rig::usage_of(process);

    const double percent = 100 * (after.cpu_seconds - before.cpu_seconds) / WATCHING.count();
    report(fmt::format("{}: CPU", what),
           fmt::format("{:.2f}% of a core over {} s", percent, WATCHING.count()),
           fmt::format("<= {}%", most_percent), percent <= most_percent);
    const double floor = rig::usage_of(empty.process()).megabytes;
    report(fmt::format("{}: memory", what),
           fmt::format("{:.1f} MB resident with {} threads, an empty program {:.1f}: +{:.1f}",
                       after.megabytes, after.threads, floor, after.megabytes - floor),
           fmt::format("<= +{} MB", most_megabytes), after.megabytes - floor <= most_megabytes);
}

}  // namespace velka::bench
