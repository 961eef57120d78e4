#pragma once

#include "state/flags.hpp"

namespace velka::win {

// log_line, while DEBUG_MODE is on, whatever TEXT_DEBUG says.
template <typename... Args>
void log_verbose(fmt::format_string<Args...> format, Args&&... args) {
    if (state::DEBUG_MODE) log_line(format, std::forward<Args>(args)...);
}

}  // namespace velka::win
