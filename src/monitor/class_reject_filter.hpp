#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace velka::monitor {

// Mirrors winwatch's set of window classes whose creations are not worth reporting.
class ClassRejectFilter {
public:
    static constexpr std::size_t CAPACITY = 2048;

    struct Rejection {
        std::string name;
        bool clear_first = false;  // the set was full, and starts afresh
    };

    // What to tell winwatch; nothing for a class that it knows or that may be the target's.
    std::optional<Rejection> reject(std::string_view class_name);

private:
    std::set<std::string> rejected_;
};

}  // namespace velka::monitor
