#include "config/net_policy.hpp"

#include "base/json.hpp"
#include "base/text.hpp"
#include "build_settings.hpp"
#include "config/config_dir.hpp"
#include "os/door.hpp"
#include "os/system.hpp"
#include "state/flags.hpp"

namespace velka::config {
namespace {

std::optional<std::string> configured_text(const std::filesystem::path& file,
                                           std::string_view key) {
    return text_member(os::read_json_below(file.parent_path(), file.filename()).value_or(Json()),
                       key);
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
