#pragma once

#include "os/process.hpp"

namespace velka::rig {

// What a running process holds. Under Wine the memory is its resident set.
struct Usage {
    int handles = 0;
    int threads = 0;
    int windows = 0;
    double megabytes = 0;
    double peak_megabytes = 0;
    double cpu_seconds = 0;
};

Usage usage_of(const os::Process& process);

}  // namespace velka::rig
