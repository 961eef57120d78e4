// Stands in for the speed tool's bridges. Named bridge64.exe or bridge32.exe, it serves that pipe,
// answers "OK" to every request and appends the request to a ".log" file of its own name.

#include "base/test_folder.hpp"
#include "base/text.hpp"
#include "os/process.hpp"
#include "os/system.hpp"

namespace velka {
namespace {

void record(const std::string& request) {
    const auto file = open_to_write(os::module_path().replace_extension(".log"), "a");
    if (file) fmt::print(file.get(), "{}\n", request);
}

void serve(HANDLE client) {
    os::LineReader requests(client);
    while (const auto request = requests.next()) {
        record(*request);
        if (!os::write_all(client, *request == "GETSPEED" ? "OK 1\n" : "OK\n")) return;
    }
}

int run() {
    const auto bits = os::module_path().stem() == "bridge32" ? 32 : 64;
    const auto name = to_wide(fmt::format(R"(\\.\pipe\OpenSpeedyBridge{})", bits));
    const auto pipe = os::own_handle(
        CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr));
    if (!pipe) return 1;
    while (ConnectNamedPipe(pipe.get(), nullptr) || GetLastError() == ERROR_PIPE_CONNECTED) {
        serve(pipe.get());
        DisconnectNamedPipe(pipe.get());
    }
    return 1;
}

}  // namespace
}  // namespace velka

int wmain() {
    return velka::run();
}
