#pragma once

#include <filesystem>
#include <memory>

#include "link/messages.hpp"

namespace velka::link {

// The engine's side of the link. The client stops when this goes.
class ServerLink {
public:
    // Starts the client, which reports to `events`, and the backup control channel.
    static Result<std::unique_ptr<ServerLink>> start(const std::filesystem::path& config_dir,
                                                     Sender<WsEvent> events,
                                                     std::function<void()> reload_config);
    ~ServerLink() { session_.client.stop.stop(); }

    // One for each kind of WsEvent, called on the engine's thread.
    void operator()(const Connected& event);
    void operator()(const Reconnected& event);
    void operator()(const AuthFailed& event) const;
    void operator()(VersionMismatch) const;
    void operator()(const Disconnected& event) const;
    void operator()(const Event& event) const { handle_server_message(event, session_); }
    void operator()(Pong) const {}

private:
    Session session_;
};

}  // namespace velka::link
