#pragma once

#include <string_view>

// Lines leave in the system's code page and end with CR LF. One that nobody reads is dropped.
namespace velka::dialpop {

// To standard output at once, after whatever was queued.
void write_line(std::string_view line);
// To standard output, with the next written line at the latest.
void queue_line(std::string_view line);
void write_error_line(std::string_view line);

}  // namespace velka::dialpop
