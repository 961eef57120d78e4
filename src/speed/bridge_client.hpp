#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/signal.hpp"
#include "os/handle.hpp"

// The line protocol of the outside speed tool, which has one bridge program for each bitness.
namespace velka::speed {

enum class Bitness { Bits32 = 32, Bits64 = 64 };

// 64 also when the process cannot be asked.
Bitness process_bitness(DWORD process_id);
std::string bridge_file_name(Bitness bitness);

// One bridge's pipe. It stays open between requests, and requests never interleave.
class BridgePipe {
public:
    explicit BridgePipe(std::string_view name, Clock::duration patience = 10s);

    // The trimmed reply; nothing when no bridge listens or it stays silent past the patience.
    // A bridge that was restarted since the last request is reached on its new pipe.
    std::optional<std::string> request(std::string_view line);

private:
    std::wstring name_;
    Clock::duration patience_;
    Signal::Mutex mutex_;
    os::Handle pipe_;
};

std::optional<std::string> speed_pipe_request(Bitness bitness, std::string_view line);

// To both bridges; one that is absent is passed over. Each may take the bridge's patience.
void send_set_speed(double factor);
// The same on a thread of its own, for a caller that must not wait for the bridges. The latest
// factor wins: one that waits behind another on its way is replaced by a newer one.
void send_set_speed_aside(double factor);

// Ends every running bridge, whoever started it.
void kill_speed_bridges();

}  // namespace velka::speed
