#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "base/channel.hpp"
#include "base/json.hpp"
#include "base/thread.hpp"

// Keeps one authenticated session open to the server. It logs nothing and shows nothing.
namespace velka::link {

// The first success; all later ones are Reconnected.
struct Connected {
    std::string session_id;
    std::string username;
};
// The client ends after this.
struct AuthFailed {
    std::string reason;
};
struct VersionMismatch {};
struct Disconnected {
    std::string reason;
};
struct Reconnected {
    std::string session_id;
};
// A named message, in either direction.
struct Event {
    std::string name;
    Json data;
};
struct Pong {};

using WsEvent =
    std::variant<Connected, AuthFailed, VersionMismatch, Disconnected, Reconnected, Event, Pong>;

struct WsHandle {
    Sender<Event> emits;  // what is sent between sessions waits for the next
    StopFlag stop;
};

struct WsClientArgs {
    std::string url;
    std::string client_version;
    std::function<std::optional<std::string>()> token_provider;  // asked before every attempt
    Sender<WsEvent> events;
    Receiver<Event> emits;
    StopFlag stop;
};

void ws_thread_main(const WsClientArgs& args);

// The pause between attempts to connect, which doubles up to a minute.
class Backoff {
public:
    explicit Backoff(std::chrono::seconds first) : next_(first) {}
    std::chrono::seconds take() {
        return std::exchange(next_, std::min(2 * next_, std::chrono::seconds(1min)));
    }

private:
    std::chrono::seconds next_;
};

}  // namespace velka::link
