#include "config/server_url.hpp"

#include <fmt/core.h>

#include "base/text.hpp"
#include "build_settings.hpp"

namespace velka::config {
namespace {

bool consists_of(std::string_view text, std::string_view characters) {
    return !text.empty() && text.find_first_not_of(characters) == std::string_view::npos;
}

std::optional<ServerUrl> parse_own_url(std::string_view text, std::string_view scheme) {
    auto url = parse_server_url(text);
    if (!url || url->scheme != scheme) return std::nullopt;
    const auto domain = to_lower(SERVER_HOST);
    if (url->host != domain && !url->host.ends_with("." + domain)) return std::nullopt;
    return url;
}

std::string normalised(const ServerUrl& url) {
    return fmt::format("{}://{}{}{}{}", url.scheme, url.host, url.port.empty() ? "" : ":", url.port,
                       without_trailing_slashes(url.path));
}

}  // namespace

std::string_view without_trailing_slashes(std::string_view text) {
    return text.substr(0, text.find_last_not_of('/') + 1);
}

std::optional<ServerUrl> parse_server_url(std::string_view text) {
    constexpr std::string_view SEPARATOR = "://";
    text = trim(text);
    const auto scheme_end = text.find(SEPARATOR);
    if (scheme_end == std::string_view::npos) return std::nullopt;
    const auto rest = text.substr(scheme_end + SEPARATOR.size());
    const auto authority = rest.substr(0, rest.find('/'));

    ServerUrl url;
    url.scheme = to_lower(text.substr(0, scheme_end));
    url.host = to_lower(authority.substr(0, authority.find(':')));
    url.path = rest.substr(authority.size());
    if (!consists_of(url.host, "abcdefghijklmnopqrstuvwxyz0123456789.-")) return std::nullopt;
    if (url.host.size() < authority.size()) {
        url.port = authority.substr(url.host.size() + 1);
        if (!consists_of(url.port, "0123456789")) return std::nullopt;
    }
    return url;
}

std::optional<std::string> is_server_url_allowed(std::string_view text) {
    const auto url = parse_own_url(text, "https");
    if (!url || (!url->port.empty() && url->port != "443")) return std::nullopt;
    return normalised(*url);
}

std::optional<std::string> is_ws_url_allowed(std::string_view text) {
    const auto url = parse_own_url(text, "wss");
    if (!url) return std::nullopt;
    return normalised(*url);
}

}  // namespace velka::config
