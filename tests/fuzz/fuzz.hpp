#pragma once

#include <cstdint>
#include <cstdlib>
#include <string_view>

// Each fuzzer defines this; libFuzzer calls it with every input.
void try_input(std::string_view bytes);

inline void require(bool holds) {
    if (!holds) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try_input({reinterpret_cast<const char*>(data), size});
    return 0;
}
