#pragma once

#include <optional>
#include <string>

namespace velka::config {

// Sent along with the token in every call to the server.
inline constexpr auto CLIENT_VERSION = "2026.12.02";

struct SignIn {
    std::string user_name = "unknown";
    std::optional<std::string> access_token;  // never empty, and never to be logged
};

// From the Credential Manager's generic credential "velka-desktop", read afresh on every call.
SignIn read_sign_in();

}  // namespace velka::config
