#include "config/net_policy.hpp"

#include "base/json.hpp"
#include "base/text.hpp"
#include "build_settings.hpp"
#include "config/config_dir.hpp"
#include "os/system.hpp"
#include "state/flags.hpp"

namespace velka::config {
namespace {

bool consists_of(std::string_view text, std::string_view characters) {
    return !text.empty() && text.find_first_not_of(characters) == std::string_view::npos;
}

std::string_view without_trailing_slashes(std::string_view text) {
    return text.substr(0, text.find_last_not_of('/') + 1);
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

std::optional<std::string> configured_text(const std::filesystem::path& file,
                                           std::string_view key) {
    return text_member(read_json_file(file).value_or(Json()), key);
}

// "https://host/api" gives "wss://host/ws"; empty for what is no web address.
std::string ws_url_beside(std::string_view api_url) {
    api_url = without_trailing_slashes(trim(api_url));
    if (!api_url.starts_with("https://") && !api_url.starts_with("http://")) return {};
    api_url.remove_prefix(std::string_view("http").size());
    if (api_url.ends_with("/api")) api_url.remove_suffix(std::string_view("/api").size());
    return fmt::format("ws{}/ws", api_url);
}

}  // namespace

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

std::string default_api_base_url() {
    return fmt::format("https://{}/api", SERVER_HOST);
}

std::string default_ws_url() {
    return fmt::format("wss://{}/ws", SERVER_HOST);
}

std::string resolve_api_base_url(const std::filesystem::path& config_dir) {
    if (const auto configured = configured_text(config_dir / SERVER_CONFIG_FILE, "server_url")) {
        if (auto allowed = is_server_url_allowed(*configured)) return *allowed;
        state::log_debug("[net] server_url 不在白名单，已回退官方地址: {}", trim(*configured));
    }
    return default_api_base_url();
}

std::string resolve_ws_url(const std::filesystem::path& config_dir) {
    const auto api_url = configured_text(config_dir / SERVER_CONFIG_FILE, "server_url");
    const std::pair<std::string_view, std::optional<std::string>> candidates[] = {
        {"VELKA_WS_URL ", os::environment_variable("VELKA_WS_URL")},
        {"ws_native_url ", configured_text(config_dir / USER_CONFIG_FILE, "ws_native_url")},
        {"server_url 转换结果", ws_url_beside(api_url.value_or(""))},
    };
    for (const auto& [source, text] : candidates) {
        if (!text || trim(*text).empty()) continue;
        if (auto allowed = is_ws_url_allowed(*text)) return *allowed;
        state::log_debug("[ws] {}不在白名单，已忽略: {}", source, trim(*text));
    }
    return default_ws_url();
}

}  // namespace velka::config
