#include "config/log_sender.hpp"

#include "base/channel.hpp"
#include "base/json.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "base/thread.hpp"
#include "config/config_dir.hpp"
#include "os/door.hpp"
#include "os/socket.hpp"

namespace velka::config {
namespace {

constexpr std::size_t QUEUED_LINES = 4096;
constexpr auto CONNECT_TIMEOUT = 2s;
constexpr auto RECONNECT_PAUSE = 5s;

// Until the channel ends or a send fails, which loses that line. A line that finds the connection
// closed by the server is kept for the next one.
void send_lines(const Receiver<std::string>& lines, const os::Socket& socket,
                std::optional<std::string>& line) {
    while (line || (line = lines.receive())) {
        if (socket.peer_has_closed()) return;
        if (line->ends_with('\n')) line->pop_back();
        if (!socket.send(fit_log_line(std::move(*line)) + '\n')) return line.reset();
        line.reset();
    }
}

// It cannot log its own failures, and so keeps quiet about them.
void log_sender_main(const Receiver<std::string>& lines, const os::SocketAddress& server) {
    std::optional<std::string> line;
    do {
        if (const auto socket = os::Socket::connect(server, CONNECT_TIMEOUT)) {
            send_lines(lines, *socket, line);
        } else {
            line.reset();
            sleep_for(RECONNECT_PAUSE);
            while (lines.try_receive()) {
            }
        }
    } while (!lines.closed());
}

// A sender without a channel when there is nowhere to send.
Sender<std::string> start_log_sender(const std::filesystem::path& config_dir) {
    const auto config = load_log_config(config_dir);
    if (!config || !config->enabled) return {};
    const auto server = os::SocketAddress::parse(config->server_addr);
    if (!server) return {};

    auto channel = make_channel<std::string>(QUEUED_LINES);
    auto body = [lines = std::move(channel.receiver), server = *server] {
        log_sender_main(lines, server);
    };
    if (!start_detached("velka-log-sender", std::move(body))) return {};
    return channel.sender;
}

}  // namespace

Result<LogConfig> load_log_config(const std::filesystem::path& config_dir) {
    const auto file = os::read_json_below(config_dir, LOG_CONFIG_FILE);
    if (!file) return fail(file.error());
    if (!file->is_object()) return fail(ErrorKind::Json, "expected an object");
    const auto address = [&](std::string_view key) {
        return std::string(trim(text_member(*file, key).value_or("")));
    };
    return LogConfig{
        .enabled = bool_member(*file, "enabled").value_or(true),
        .server_addr = address("server_addr"),
        .ctrl_ws_url = address("ctrl_ws_url"),
    };
}

void restart_log_sender(const std::filesystem::path& config_dir) {
    set_log_sender(start_log_sender(config_dir));
}

}  // namespace velka::config
