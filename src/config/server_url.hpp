#pragma once

#include <optional>
#include <string>
#include <string_view>

// Addresses come from files that anyone may edit, and the access token goes wherever they point. So
// only encrypted schemes to the maker's host, or to a sub-domain of it, are accepted.
namespace velka::config {

struct ServerUrl {
    std::string scheme;  // in lower case, like the host
    std::string host;
    std::string port;  // digits; empty when the address names none
    std::string path;  // empty, or from the first "/" on, with the query
};

std::string_view without_trailing_slashes(std::string_view text);

// Nothing when the host holds anything but letters, digits, "." and "-", or the port is no number.
std::optional<ServerUrl> parse_server_url(std::string_view text);

// The address without trailing "/", or nothing when it is refused.
std::optional<std::string> is_server_url_allowed(std::string_view text);  // https, port 443
std::optional<std::string> is_ws_url_allowed(std::string_view text);      // wss, any port

}  // namespace velka::config
