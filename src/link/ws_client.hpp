#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "base/channel.hpp"
#include "base/clock.hpp"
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
    explicit Backoff(std::chrono::seconds first = std::chrono::seconds(1)) : next_(first) {}
    std::chrono::seconds take() {
        return std::exchange(next_, std::min(2 * next_, std::chrono::seconds(1min)));
    }

private:
    std::chrono::seconds next_;
};

// How an attempt ended, as far as the pause before the next one goes. A refusal for good ends the
// client instead.
enum class AttemptEnd { NoToken, Failed, VersionMismatch, SessionEnded };

// The pause before the next attempt. `backoff` goes from one attempt to the next: it starts at one
// second and, after a session, at two.
Clock::duration pause_after(AttemptEnd end, Backoff& backoff);

}  // namespace velka::link
