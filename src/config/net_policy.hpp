#pragma once

#include <filesystem>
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

// Nothing when the host holds anything but letters, digits, "." and "-", or the port is no number.
std::optional<ServerUrl> parse_server_url(std::string_view text);

// The address without trailing "/", or nothing when it is refused.
std::optional<std::string> is_server_url_allowed(std::string_view text);  // https, port 443
std::optional<std::string> is_ws_url_allowed(std::string_view text);      // wss, any port

std::string default_api_base_url();
std::string default_ws_url();

// "server_url" of server_config.json when that is allowed, else the default.
std::string resolve_api_base_url(const std::filesystem::path& config_dir);

// The first that is allowed of VELKA_WS_URL, "ws_native_url" of user_config.json and the address
// that belongs to "server_url"; else the default.
std::string resolve_ws_url(const std::filesystem::path& config_dir);

}  // namespace velka::config
