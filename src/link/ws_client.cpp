#include "link/ws_client.hpp"

#include "base/text.hpp"
#include "config/server_url.hpp"
#include "os/http.hpp"

namespace velka::link {
namespace {

using os::WebSocket;
using Arrival = WebSocket::Arrival;

constexpr auto NO_TOKEN_PAUSE = 5s;
constexpr auto BACKOFF_AFTER_SESSION = 2s;
constexpr auto SHORTEST_MISMATCH_PAUSE = 2s;
constexpr auto AFTER_SESSION_PAUSE = 1s;
constexpr auto AUTH_READ_LIMIT = 5s;
constexpr auto SESSION_READ_WAIT = 500ms;
constexpr auto KEEPALIVE_INTERVAL = 30s;

// Gives the server's auth_result frame.
Result<Json> authenticate(WebSocket& socket, const std::string& token, const std::string& version) {
    if (!socket.send(compact_json({{"type", "auth"}, {"token", token}, {"version", version}}))) {
        return fail("auth send failed");
    }
    while (true) {
        const auto received = socket.receive(AUTH_READ_LIMIT);
        if (!received) return fail("network: auth read: {}", received.error());
        if (received->what == Arrival::Nothing) return fail("network: auth read: timed out");
        if (received->what != Arrival::Text) return fail("network: connection closed");
        auto frame = parse_json(received->text);
        if (frame && text_member(*frame, "type") == "auth_result") return frame;
    }
}

class WsClient {
public:
    explicit WsClient(const WsClientArgs& args) : args_(args) {}

    // One attempt, with the session that it may lead to. Gives the pause before the next.
    Clock::duration attempt() {
        const auto token = args_.token_provider().value_or("");
        if (token.empty()) {
            report(Disconnected{"无 token，5 秒后重试"});
            return pause_after(AttemptEnd::NoToken, backoff_);
        }
        // The token goes wherever the handshake ends.
        auto socket = WebSocket::connect(args_.url, [](std::string_view url) {
            return config::is_ws_url_allowed(url).has_value();
        });
        const auto answer = socket ? authenticate(*socket, token, args_.client_version)
                                   : fail("connect: {}", socket.error());
        if (!answer) {
            report(Disconnected{answer.error().text()});
            return pause_after(AttemptEnd::Failed, backoff_);
        }
        if (bool_member(*answer, "success") != true) return on_refusal(*answer);

        const auto session_id = text_member(*answer, "session_id").value_or("");
        if (std::exchange(had_session_, true)) {
            report(Reconnected{session_id});
        } else {
            report(Connected{session_id, text_member(*answer, "username").value_or("")});
        }
        if (const auto ended = run_session(*socket); !ended)
            report(Disconnected{ended.error().text()});
        return pause_after(AttemptEnd::SessionEnded, backoff_);
    }

private:
    void report(WsEvent event) const { args_.events.send(std::move(event)); }

    Clock::duration on_refusal(const Json& answer) {
        const auto reason = "auth failed: " + text_member(answer, "error").value_or("unknown");
        if (contains(reason, "version mismatch")) {
            report(VersionMismatch{});
        } else {
            report(AuthFailed{reason});
            args_.stop.stop();
        }
        return pause_after(AttemptEnd::VersionMismatch, backoff_);
    }

    // Succeeds when it was stopped; any other end is a failure with the reason.
    Result<> run_session(WebSocket& socket) const {
        auto last_keepalive = Clock::now();
        while (!args_.stop.stopped()) {
            if (Clock::now() - last_keepalive > KEEPALIVE_INTERVAL) {
                std::ignore = socket.send(R"({"type":"ping"})");
                last_keepalive = Clock::now();
            }
            while (const auto emit = args_.emits.try_receive()) {
                if (!socket.send(compact_json(
                        {{"type", "emit"}, {"event", emit->name}, {"data", emit->data}}))) {
                    return fail("send failed");
                }
            }
            const auto received = socket.receive(SESSION_READ_WAIT);
            if (!received) return fail("read: {}", received.error());
            if (received->what == Arrival::CloseFrame) return fail("server closed");
            if (received->what == Arrival::ConnectionClosed) return fail("connection closed");
            if (received->what == Arrival::Text)
                on_frame(parse_json(received->text).value_or(Json()));
        }
        socket.close();
        return {};
    }

    void on_frame(const Json& frame) const {
        const auto type = text_member(frame, "type");
        if (type == "event")
            report(Event{text_member(frame, "event").value_or(""), member(frame, "data")});
        if (type == "pong") report(Pong{});
    }

    const WsClientArgs& args_;
    Backoff backoff_;
    bool had_session_ = false;
};

}  // namespace

Clock::duration pause_after(AttemptEnd end, Backoff& backoff) {
    switch (end) {
    case AttemptEnd::NoToken:
        return NO_TOKEN_PAUSE;
    case AttemptEnd::Failed:
        return backoff.take();
    case AttemptEnd::VersionMismatch:
        return std::max<Clock::duration>(backoff.take(), SHORTEST_MISMATCH_PAUSE);
    case AttemptEnd::SessionEnded:
        backoff = Backoff(BACKOFF_AFTER_SESSION);
        return AFTER_SESSION_PAUSE;
    }
    return backoff.take();
}

void ws_thread_main(const WsClientArgs& args) {
    WsClient client(args);
    while (!args.stop.stopped()) args.stop.wait_for(client.attempt());
}

}  // namespace velka::link
