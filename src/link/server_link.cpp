#include "link/server_link.hpp"

#include "config/net_policy.hpp"
#include "config/sign_in.hpp"
#include "link/api.hpp"
#include "link/config_messages.hpp"
#include "link/control.hpp"
#include "link/exit.hpp"
#include "overlays/toast.hpp"
#include "state/flags.hpp"

namespace velka::link {
namespace {

std::optional<std::string> access_token() {
    return config::read_sign_in().access_token;
}

void give_up(const std::string& reason) {
    overlays::show_toast("连接错误", reason + "，程序即将退出", overlays::ToastKind::Error);
    exit_after_delay();
}

}  // namespace

Result<std::unique_ptr<ServerLink>> ServerLink::start(const std::filesystem::path& config_dir,
                                                      Sender<WsEvent> events,
                                                      std::function<void()> reload_config) {
    auto link = std::make_unique<ServerLink>();
    auto emits = make_channel<Event>();
    link->session_ = {{emits.sender}, std::move(reload_config)};
    WsClientArgs args{config::resolve_ws_url(config_dir),
                      config::CLIENT_VERSION,
                      access_token,
                      std::move(events),
                      std::move(emits.receiver),
                      link->session_.client.stop};

    log_line("[启动] WebSocket {}",
             access_token() ? "连接中..." : "延迟连接（无 token，每 5 秒重试）");
    if (!start_detached("velka-ws", [args = std::move(args)] { ws_thread_main(args); })) {
        return fail("spawn velka-ws thread");
    }
    start_ctrl_backup(config_dir);
    return link;
}

void ServerLink::operator()(const Connected& event) {
    session_.id = event.session_id;
    log_line("[WS] 已连接 | 用户={} SID={}", event.username, event.session_id);
    send_client_status(session_);
    if (const auto token = access_token()) {
        std::ignore =
            start_detached("velka-fetch-notices", [token] { fetch_notices_main(*token); });
    }
}

void ServerLink::operator()(const Reconnected& event) {
    session_.id = event.session_id;
    state::log_debug("[WS] 重连成功 | SID={}", event.session_id);
}

void ServerLink::operator()(const AuthFailed& event) const {
    log_line("[WS] 认证失败: {}（不再重连，3 秒后退出程序）", event.reason);
    give_up("WebSocket 认证失败: " + event.reason);
}

void ServerLink::operator()(VersionMismatch) const {
    session_.client.stop.stop();
    give_up("令牌版本不匹配");
}

void ServerLink::operator()(const Disconnected& event) const {
    state::log_debug("[WS] 断开: {}（将自动重连）", event.reason);
}

}  // namespace velka::link
