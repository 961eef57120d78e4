#pragma once

#include <optional>
#include <string>

#include "actions/action_file.hpp"
#include "base/clock.hpp"
#include "base/json.hpp"

// The server's HTTP API, at the address that the configuration gives at the time of each call.
namespace velka::link {

struct ApiCall {
    std::string path;  // "/get_announcement"
    Clock::duration limit;
    std::optional<std::string> token;
    std::optional<Json> body;  // makes it a POST
};

// The JSON of the reply. Fails with the kind Io when there was none or it was too long, Operation
// for a status outside 200 to 299 ("HTTP 404 Not Found") and Json for a body that is no JSON.
// Redirects are followed only to addresses that the whitelist accepts.
Result<Json> call_api(const ApiCall& call);

// Tells the server of a saved action and marks its file as synced; gives the "message" of the
// reply, which may be empty. Nothing when nobody is signed in.
std::optional<Result<std::string>> notify_action_saved(const actions::ActionFile& action);
void notify_action_deleted(const std::string& action_id);

// Shows the notices that the server kept while we were away.
void fetch_notices_main(const std::string& token);

}  // namespace velka::link
