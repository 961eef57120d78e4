#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/process.hpp"

namespace velka::rig {

// An address in another process, and the module whose image holds it, if any.
struct Place {
    std::uint64_t address = 0;
    std::string module;        // "velka-desktop.exe"; empty outside the images
    std::uint64_t offset = 0;  // from the start of that module's image
};

Place place_of(const os::Process& process, std::uint64_t address);

// The aligned words of the process's writable memory that hold `value`, at most `limit` of them.
// Reading brings in pages that the process never used, so its working set grows.
std::vector<Place> places_holding(const os::Process& process, std::uint64_t value, int limit);

// `count` words from `address` on; fewer where the memory cannot be read.
std::vector<std::uint64_t> read_words(const os::Process& process, std::uint64_t address, int count);

}  // namespace velka::rig
