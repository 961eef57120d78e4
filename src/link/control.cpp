#include "link/control.hpp"

#include "build_settings.hpp"
#include "config/log_sender.hpp"
#include "link/exit.hpp"
#include "link/ws_client.hpp"
#include "os/digest.hpp"
#include "os/http.hpp"
#include "os/system.hpp"
#include "state/flags.hpp"

namespace velka::link {
namespace {

using state::log_debug;
using Arrival = os::WebSocket::Arrival;

constexpr std::int64_t TIME_WINDOW_SECONDS = 60;
constexpr auto FIRST_BACKOFF = 5s;
constexpr std::size_t MACHINE_ID_DIGITS = 32;

// The time that this takes does not tell how much of a forged signature was right.
bool equals_in_constant_time(std::string_view left, std::string_view right) {
    if (left.size() != right.size()) return false;
    volatile int difference = 0;
    for (std::size_t i = 0; i < left.size(); ++i) difference = difference | (left[i] ^ right[i]);
    return difference == 0;
}

std::string machine_id() {
    const auto guid =
        os::registry_text(HKEY_LOCAL_MACHINE, R"(SOFTWARE\Microsoft\Cryptography)", "MachineGuid")
            .value_or("");
    const auto digest = os::sha256_hex(guid);
    if (guid.empty() || !digest) return fmt::format("unknown-{}", GetCurrentProcessId());
    return digest->substr(0, MACHINE_ID_DIGITS);
}

void obey(const Json& frame, const std::string& id) {
    switch (
        judge_ctrl_frame(frame, id, CTRL_KEY, static_cast<std::int64_t>(unix_time_ms() / 1000))) {
    case CtrlVerdict::OtherMachine:
        return log_debug("[ctrl-backup] 非本机({})，忽略", id);
    case CtrlVerdict::Expired:
        return log_debug("[ctrl-backup] 帧已过期，忽略");
    case CtrlVerdict::BadSignature:
        return log_debug("[ctrl-backup] 签名无效，忽略");
    case CtrlVerdict::OtherCommand:
        return;
    case CtrlVerdict::Shutdown:
        log_line("[ctrl-backup] 🔴 收到强制关闭: {}", text_member(frame, "reason").value_or(""));
        return exit_after_delay();
    }
}

// Until the connection ends.
void listen(os::WebSocket socket, const std::string& id) {
    std::ignore = socket.send(compact_json({{"type", "hello"}, {"client_id", id}}));
    while (const auto received = socket.receive(1h)) {
        if (received->what != Arrival::Text && received->what != Arrival::Nothing) return;
        if (const auto frame = parse_json(received->text)) obey(*frame, id);
    }
}

void ctrl_backup_thread(const std::string& url, const std::string& id) {
    for (Backoff backoff(FIRST_BACKOFF);; sleep_for(backoff.take())) {
        auto socket = os::WebSocket::connect(url);
        if (!socket) continue;
        log_line("[ctrl-backup] 已连接: {}（ID={}）", url, id);
        listen(std::move(*socket), id);
        log_debug("[ctrl-backup] 断开，重连中");
        backoff = Backoff(FIRST_BACKOFF);
    }
}

}  // namespace

CtrlVerdict judge_ctrl_frame(const Json& frame, std::string_view machine_id, std::string_view key,
                             std::int64_t now) {
    const auto text = [&](std::string_view name) { return text_member(frame, name).value_or(""); };
    if (!text("target").empty() && text("target") != machine_id) return CtrlVerdict::OtherMachine;

    const auto stamp = integer_member(frame, "ts").value_or(0);
    if (stamp < now - TIME_WINDOW_SECONDS || stamp > now + TIME_WINDOW_SECONDS)
        return CtrlVerdict::Expired;

    const auto signature =
        os::sha256_hex(fmt::format("{}{}{}", text("cmd"), text("reason"), stamp), key);
    // Without a key the signature would be a plain digest, which anyone can make.
    if (key.empty() || !signature || !equals_in_constant_time(*signature, text("sig")))
        return CtrlVerdict::BadSignature;
    return text("cmd") == "shutdown" ? CtrlVerdict::Shutdown : CtrlVerdict::OtherCommand;
}

void start_ctrl_backup(const std::filesystem::path& config_dir) {
    auto url = config::load_log_config(config_dir).value_or(config::LogConfig()).ctrl_ws_url;
    if (url.empty()) url = CTRL_URL;
    std::ignore =
        start_detached("velka-ctrl-backup", [url] { ctrl_backup_thread(url, machine_id()); });
    log_line("[启动] 备份控制通道已启动");
}

}  // namespace velka::link
