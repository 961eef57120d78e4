#include "link/config_messages.hpp"

#include <algorithm>

#include "base/files.hpp"
#include "base/text.hpp"
#include "config/config_dir.hpp"
#include "config/log_sender.hpp"
#include "config/settings.hpp"
#include "os/door.hpp"
#include "state/flags.hpp"

namespace velka::link {
namespace {

using config::GLOBAL_SETTINGS;
using state::log_debug;

constexpr std::string_view LOCAL_PREFIXES[] = {"127.", "localhost", "192.168.", "10.", "172."};

std::size_t entry_count(const Json& value) {
    return value.is_structured() ? value.size() : 0;
}

bool is_local(std::string_view address) {
    return std::ranges::any_of(LOCAL_PREFIXES,
                               [&](auto prefix) { return trim(address).starts_with(prefix); });
}

Json read_log_config() {
    return os::read_json_below(config::resolve_config_dir(), config::LOG_CONFIG_FILE)
        .value_or(Json());
}

}  // namespace

void fetch_config(const Json& data, const Session& session) {
    const auto request_id = text_member(data, "request_id").value_or("");
    const auto category = text_member(data, "category").value_or("");
    const auto label = category.empty() ? GLOBAL_SETTINGS : category;
    const Json settings = config::read_settings(config::resolve_config_dir()).value_or(Json());
    const Json value =
        category.empty() && !settings.contains(label) ? Json::object() : member(settings, label);

    log_debug("[WS] fetch_config 回传 | request_id={} | {} | {} 项", request_id, label,
              entry_count(value));
    session.emit("client_config_response",
                 {{"request_id", request_id}, {"config", value}, {"category", category}});
}

Result<std::string> apply_to_settings(Json& settings, const std::string& category,
                                      const Json& config) {
    if (!settings.is_object()) return fail("hotkeys.json 不是 JSON 对象");
    if (category.empty()) {
        Json& globals = settings.emplace(GLOBAL_SETTINGS, Json::object()).first.value();
        if (!config.is_object() || config.empty() || !globals.is_object())
            return fail("未收到有效配置");
        globals.update(config);
        return fmt::format("已应用 {} 项全局设置", config.size());
    }
    const Json& old = member(settings, category);
    log_debug("[WS] apply_config 分类={} | 旧={} | 新={} 项", category,
              old.is_object() ? old.size() : 0, entry_count(config));
    if (!config.is_string() && entry_count(config) == 0) return fail("未收到有效配置");
    settings[category] = config;
    return fmt::format("已应用分类「{}」({} 项)", category, entry_count(config));
}

void apply_config(const Json& data, const Session& session) {
    std::string message;
    const auto edit = [&](Json& settings) -> Result<> {
        const auto applied = apply_to_settings(settings, text_member(data, "category").value_or(""),
                                               member(data, "config"));
        if (!applied) return fail(applied.error());
        message = *applied;
        return {};
    };
    const auto saved =
        config::update_settings(config::resolve_config_dir(), edit, config::IfMissing::StartEmpty);
    if (saved) {
        log_debug("[WS] apply_config 触发 reload");
        session.reload_config();
    } else {
        message = saved.error().text();
    }
    log_line("[WS] apply_config 结果: {}", message);
    session.emit("config_apply_result",
                 {{"request_id", text_member(data, "request_id").value_or("")},
                  {"success", saved.has_value()},
                  {"message", message}});
}

void log_config_update(const Json& data, const Session& session) {
    const bool enabled = bool_member(data, "enabled").value_or(true);
    const std::string address(trim(text_member(data, "server_addr").value_or("")));
    if (address.empty()) return log_debug("[WS] log_config_update: server_addr 为空，忽略");

    Json file = {{"enabled", enabled}, {"server_addr", address}};
    if (const auto url = text_member(read_log_config(), "ctrl_ws_url")) file["ctrl_ws_url"] = *url;
    const auto config_dir = config::resolve_config_dir();
    const auto folder = os::Door::open(config_dir);
    auto writer = folder ? folder->writer(config::LOG_CONFIG_FILE) : fail(folder.error());
    if (!writer || !writer->write(pretty_json(file)))
        return log_debug("[WS] log_config 写临时文件失败");
    if (!writer->commit()) return log_debug("[WS] log_config 改名失败");

    config::restart_log_sender(config_dir);
    log_debug("[WS] log_config 已更新: enabled={}, server={}", enabled, address);
    send_client_status(session);
}

std::string_view log_mode(const Json& log_config) {
    auto addresses = texts_member(log_config, "server_addrs");
    if (const auto single = text_member(log_config, "server_addr"); single && !addresses)
        addresses.emplace(1, *single);
    if (bool_member(log_config, "enabled") == false || !addresses || addresses->empty())
        return "disabled";
    return std::ranges::all_of(*addresses, is_local) ? "local" : "remote";
}

void send_client_status(const Session& session) {
    session.emit("client_status_response", {{"log_mode", log_mode(read_log_config())},
                                            {"debug", state::DEBUG_MODE.load()},
                                            {"text_debug", state::TEXT_DEBUG.load()}});
}

}  // namespace velka::link
