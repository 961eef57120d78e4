#pragma once

#include <string_view>

namespace velka::dialpop {

// Appends a time-stamped line to "debug_log.txt" beside the program, as its starter named it.
// A line that cannot be written is dropped.
void log_to_file(std::string_view message);

}  // namespace velka::dialpop
