#include "link/messages.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "link/config_messages.hpp"
#include "link/exit.hpp"
#include "link/updater.hpp"
#include "overlays/toast.hpp"
#include "speed/bridge_client.hpp"
#include "state/flags.hpp"
#include "state/slots.hpp"

namespace velka::link {
namespace {

using overlays::show_toast;
using overlays::ToastKind;
using state::log_debug;

constexpr std::size_t FEEDBACK_CHARACTERS_SHOWN = 50;
constexpr auto FORCED_EXIT_DELAY = 1s;
constexpr auto CLOSED_BY_ADMINISTRATOR = "管理员强制关闭";

std::string text(const Json& data, std::string_view key, const char* fallback = "") {
    return text_member(data, key).value_or(fallback);
}

bool flag(const Json& data, std::string_view key) {
    return bool_member(data, key).value_or(false);
}

// --- Notices

void new_feedback(const Json& data, const Session&) {
    const auto beginning =
        to_utf8(to_code_points(text(data, "content")).substr(0, FEEDBACK_CHARACTERS_SHOWN));
    show_toast("新反馈通知", fmt::format("用户 {}: {}...", text(data, "username"), beginning),
               ToastKind::Info);
}

void system_notice(const Json& data, const Session&) {
    const auto message = text_member(data, "message");
    if (!message) return;
    auto kind = ToastKind::Info;
    if (text(data, "level") == "error") kind = ToastKind::Error;
    if (text(data, "level") == "warning") kind = ToastKind::Warning;
    show_toast("系统通知", *message, kind);
}

void server_notice(const Json& data, const Session&) {
    if (text(data, "type") != "update")
        return log_debug("[WS] 服务器通知: {}", text(data, "message"));
    show_toast("版本更新", text(data, "message"), ToastKind::Info);
}

void promotion(const Json& data, const Session&) {
    if (const auto message = text_member(data, "message"))
        show_toast("促销信息", *message, ToastKind::Info);
}

// The server ends the connection itself.
void force_disconnect(const Json& data, const Session&) {
    const auto reason = text(data, "reason", "被管理员断开");
    log_debug("[WS] force_disconnect: {}", reason);
    show_toast("连接断开", reason, ToastKind::Warning);
}

void announcement_update(const Json& data, const Session&) {
    log_debug("[WS] 收到公告更新推送，转发前端");
    if (const auto* const forward = state::ANNOUNCEMENT_CALLBACK.get())
        (*forward)(compact_json(data));
}

// --- Switches

void speed_toggle(const Json& data, const Session&) {
    const bool enable = flag(data, "enable");
    log_debug("[WS] 收到变速开关指令: {}", enable ? "启用" : "禁用");
    state::SPEED_ENABLED = enable;
    const double factor = enable ? state::USER_SPEED_FACTOR.load() : 1.0;
    // The bridges may take their patience to answer; the engine's thread goes on meanwhile.
    speed::send_set_speed_aside(factor);
    if (enable) {
        log_debug("[WS] 变速已启用: {:.2f}x", factor);
    } else {
        log_debug("[WS] 变速已禁用: 1.0x");
    }
}

void set_debug_switches(const Json& data, const Session& session) {
    state::DEBUG_MODE = flag(data, "debug");
    state::TEXT_DEBUG = flag(data, "text_debug");
    log_debug("[WS] 调试开关已设置: F3(debug)={}, F4(text_debug)={}", flag(data, "debug"),
              flag(data, "text_debug"));
    send_client_status(session);
}

// --- What ends the program

void update_command(const Json& data, const Session&) {
    const UpdateCommand command{text(data, "version"), text(data, "download_url"),
                                text(data, "checksum"), text(data, "changelog"),
                                flag(data, "force")};
    if (command.version.empty() || command.download_url.empty()) return;
    log_line("[WS] 收到更新指令: 版本 {} | 强制={}", command.version, command.force);
    start_updater(command);
}

void force_shutdown(const Json& data, const Session& session) {
    const auto target = text(data, "sid");
    if (!flag(data, "all_clients") && (target.empty() || target != session.id)) {
        return log_debug("[WS] force_shutdown 非本机 (target={} mine={})", target, session.id);
    }
    const auto reason = text(data, "reason", CLOSED_BY_ADMINISTRATOR);
    log_line("[WS] 🔴 收到 force_shutdown: {}", reason);
    show_toast("系统通知", "客户端将被强制关闭: " + reason, ToastKind::Warning);
    exit_after_delay(FORCED_EXIT_DELAY);
}

void shutdown_command(const Json& data, const Session&) {
    const auto reason = text(data, "reason", CLOSED_BY_ADMINISTRATOR);
    log_line("[WS] 🔴 收到 shutdown_command: {}，3 秒后退出", reason);
    show_toast("强制关闭", reason, ToastKind::Error);
    exit_after_delay();
}

struct Message {
    std::string_view name;
    void (*handle)(const Json& data, const Session& session);
};

constexpr Message MESSAGES[] = {
    {"fetch_config", fetch_config},
    {"apply_config", apply_config},
    {"new_feedback", new_feedback},
    {"speed_toggle", speed_toggle},
    {"system_notice", system_notice},
    {"server_notice", server_notice},
    {"update_command", update_command},
    {"force_shutdown", force_shutdown},
    {"promotion_update", promotion},
    {"promotion_message", promotion},
    {"shutdown_command", shutdown_command},
    {"force_disconnect", force_disconnect},
    {"log_config_update", log_config_update},
    {"set_debug_switches", set_debug_switches},
    {"announcement_update", announcement_update},
};

}  // namespace

void handle_server_message(const Event& message, const Session& session) {
    if (state::TEXT_DEBUG) log_line("[WS] 事件: {} | {}", message.name, compact_json(message.data));
    const auto* const row = std::ranges::find(MESSAGES, message.name, &Message::name);
    if (row != std::end(MESSAGES)) row->handle(message.data, session);
}

}  // namespace velka::link
