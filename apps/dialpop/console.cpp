#include "apps/dialpop/console.hpp"

#include <windows.h>

#include <cstdio>

#include "os/code_page.hpp"

namespace velka::dialpop {
namespace {

// The streams are in text mode, which supplies the CR.
void put_line(std::FILE* stream, std::string_view line) {
    const auto bytes = os::encode_code_page(CP_ACP, line) + '\n';
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
}

}  // namespace

void write_line(std::string_view line) {
    put_line(stdout, line);
    std::fflush(stdout);
}

void queue_line(std::string_view line) {
    put_line(stdout, line);
}

void write_error_line(std::string_view line) {
    put_line(stderr, line);
    std::fflush(stderr);
}

}  // namespace velka::dialpop
