#include "speed/bridge_client.hpp"

#include <array>

#include "base/log.hpp"
#include "base/text.hpp"
#include "base/thread.hpp"
#include "os/process.hpp"
#include "os/system.hpp"

namespace velka::speed {
namespace {

constexpr std::array BITNESSES = {Bitness::Bits64, Bitness::Bits32};
constexpr DWORD REPLY_LIMIT = 256;
constexpr auto TASKKILL_LIMIT = 10s;
constexpr auto PAUSE_AFTER_KILL = 150ms;

// Runs one overlapped read or write and gives the bytes moved: 0 on failure or at the deadline.
template <typename Start>
DWORD transfer(HANDLE pipe, Clock::time_point deadline, Start start) {
    const os::Handle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    OVERLAPPED operation{.hEvent = done.get()};
    if (!start(&operation)) {
        if (GetLastError() != ERROR_IO_PENDING && GetLastError() != ERROR_MORE_DATA) return 0;
        if (!os::is_signalled(done.get(), deadline - Clock::now())) CancelIoEx(pipe, &operation);
    }
    DWORD count = 0;
    const bool moved = GetOverlappedResult(pipe, &operation, &count, TRUE) != FALSE;
    return moved || GetLastError() == ERROR_MORE_DATA ? count : 0;
}

std::optional<std::string> pipe_transact_line(HANDLE pipe, std::string_view request,
                                              Clock::time_point deadline) {
    const std::string line = std::string(request) + '\n';
    const DWORD written = transfer(pipe, deadline, [&](OVERLAPPED* operation) {
        return WriteFile(pipe, line.data(), static_cast<DWORD>(line.size()), nullptr, operation);
    });
    if (written != line.size()) return std::nullopt;

    std::array<char, REPLY_LIMIT> reply{};
    const DWORD read = transfer(pipe, deadline, [&](OVERLAPPED* operation) {
        return ReadFile(pipe, reply.data(), REPLY_LIMIT, nullptr, operation);
    });
    if (read == 0) return std::nullopt;
    return std::string(trim(to_valid_utf8({reply.data(), read})));
}

}  // namespace

Bitness process_bitness(DWORD process_id) {
    const os::Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id));
    BOOL emulated = FALSE;
    const bool is_32 = process && IsWow64Process(process.get(), &emulated) && emulated;
    return is_32 ? Bitness::Bits32 : Bitness::Bits64;
}

std::string bridge_file_name(Bitness bitness) {
    return fmt::format("bridge{}.exe", static_cast<int>(bitness));
}

BridgePipe::BridgePipe(std::string_view name, Clock::duration patience)
    : name_(to_wide(name)), patience_(patience) {}

std::optional<std::string> BridgePipe::request(std::string_view line) {
    const std::lock_guard lock(mutex_);
    const auto deadline = Clock::now() + patience_;
    const auto exchange = [&] {
        auto reply = pipe_ ? pipe_transact_line(pipe_.get(), line, deadline) : std::nullopt;
        if (!reply) pipe_.reset();
        return reply;
    };

    if (auto reply = exchange()) return reply;
    if (Clock::now() >= deadline) return std::nullopt;
    pipe_ = os::own_handle(CreateFileW(name_.c_str(), GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_OVERLAPPED, nullptr));
    return exchange();
}

std::optional<std::string> speed_pipe_request(Bitness bitness, std::string_view line) {
    static BridgePipe pipe_32(R"(\\.\pipe\OpenSpeedyBridge32)");
    static BridgePipe pipe_64(R"(\\.\pipe\OpenSpeedyBridge64)");
    return (bitness == Bitness::Bits32 ? pipe_32 : pipe_64).request(line);
}

void send_set_speed(double factor) {
    for (const auto bitness : BITNESSES) {
        speed_pipe_request(bitness, "SETSPEED " + number_text(factor));
    }
}

void send_set_speed_aside(double factor) {
    static const auto factors = start_latest_worker<double>(
        "velka-speed-toggle", [](double latest) { send_set_speed(latest); });
    if (!factors || !factors->send(factor)) {
        log_line("[变速] ❌ 变速线程未启动，{} 倍未发送", number_text(factor));
    }
}

void kill_speed_bridges() {
    for (const auto bitness : BITNESSES) {
        const auto taskkill =
            os::start_process({.program = os::system_program("taskkill.exe"),
                               .arguments = {"/F", "/IM", bridge_file_name(bitness)}});
        if (taskkill) taskkill->wait_for(TASKKILL_LIMIT);
    }
    sleep_for(PAUSE_AFTER_KILL);
}

}  // namespace velka::speed
