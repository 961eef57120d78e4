#include "monitor/class_reject_filter.hpp"

#include "base/text.hpp"

namespace velka::monitor {
namespace {

// Every window of a WPF program has a class of its own, so these are rejected by program.
std::string normalise(std::string_view name) {
    const auto program_end = name.find(";;");
    const bool is_wpf = name.starts_with("HwndWrapper[") && name.ends_with(']') &&
                        program_end != std::string_view::npos;
    return is_wpf ? std::string(name.substr(0, program_end)) + ";;*]" : std::string(name);
}

}  // namespace

std::optional<ClassRejectFilter::Rejection> ClassRejectFilter::reject(std::string_view class_name) {
    if (class_name.empty() || contains(class_name, "Panelorix")) return std::nullopt;
    Rejection rejection{normalise(class_name), rejected_.size() >= CAPACITY};
    if (rejected_.contains(rejection.name)) return std::nullopt;
    if (rejection.clear_first) rejected_.clear();
    rejected_.insert(rejection.name);
    return rejection;
}

}  // namespace velka::monitor
