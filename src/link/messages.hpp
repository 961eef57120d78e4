#pragma once

#include "link/ws_client.hpp"

namespace velka::link {

// What the handlers of pushed messages need of the link and of the engine.
struct Session {
    WsHandle client;
    std::function<void()> reload_config;
    std::string id;  // empty before the first connection

    void emit(std::string name, Json data) const {
        client.emits.send({std::move(name), std::move(data)});
    }
};

// An unknown name does nothing, and a member of the wrong type takes its default.
void handle_server_message(const Event& message, const Session& session);

}  // namespace velka::link
