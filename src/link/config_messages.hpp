#pragma once

#include "link/messages.hpp"

// The pushed messages that read or change configuration files.
namespace velka::link {

void fetch_config(const Json& data, const Session& session);
void apply_config(const Json& data, const Session& session);
void log_config_update(const Json& data, const Session& session);

// Merges `config` into the global settings, or with a category replaces that. Gives the message
// for the server, and fails when there is nothing to apply.
Result<std::string> apply_to_settings(Json& settings, const std::string& category,
                                      const Json& config);

// Where the log goes by this log_config.json: "disabled", "local" or "remote".
std::string_view log_mode(const Json& log_config);
void send_client_status(const Session& session);

}  // namespace velka::link
