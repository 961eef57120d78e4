#include "log_service.hpp"

#include "base/channel.hpp"
#include "base/line_buffer.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "base/thread.hpp"
#include "connections.hpp"
#include "os/process.hpp"
#include "os/socket.hpp"
#include "os/system.hpp"

namespace velka::log_server {
namespace {

constexpr std::uint16_t LOG_SERVER_PORT = 3154;
constexpr std::size_t MAX_LINE_BYTES = 1024 * 1024;
constexpr int MAX_CONNECTIONS = 256;
// Small, because every message may be a line of the greatest length. Readers wait for room.
constexpr std::size_t CHANNEL_CAPACITY = 256;
constexpr std::size_t MAX_BYTES_PER_WRITE = 64 * 1024;
constexpr auto ACCEPT_RETRY_PAUSE = 100ms;
// How long a reader waits for bytes before it looks whether its connection is closing.
constexpr auto CLOSING_LOOK_INTERVAL = 1s;

struct LogMessage {
    std::string tag;
    std::string text;
};

struct ListenerState {
    Sender<LogMessage> messages;
    Connections connections{MAX_CONNECTIONS};
};

// A failed write loses its records; there is nowhere left to report it.
void write_log_line(HANDLE file, std::string_view message) {
    std::ignore = os::write_all(file, fmt::format("[{}] {}\n", local_time_text(), message));
}

// Messages that are already waiting share one write.
void log_sink_main(HANDLE file, const Receiver<LogMessage>& messages) {
    while (auto message = messages.receive()) {
        const auto time = local_time_text();
        std::string records;
        do {
            records += fmt::format("[{}] [{}] {}\n", time, message->tag, message->text);
        } while (records.size() < MAX_BYTES_PER_WRITE && (message = messages.try_receive()));
        std::ignore = os::write_all(file, records);
    }
}

// False for a line that ends the connection.
bool forward_line(const std::string& tag, std::string line, const ListenerState& state) {
    if (line.size() > MAX_LINE_BYTES || !is_valid_utf8(line)) return false;
    line.erase(line.find_last_not_of('\r') + 1);
    return line.empty() || state.messages.send({tag, std::move(line)});
}

void forward_lines(const std::string& tag, const os::Socket& socket, ListenerState& state,
                   Connections::Ticket ticket) {
    LineBuffer buffer;
    // One byte more, for the carriage return of a longest line whose line feed is still to come.
    while (buffer.size() <= MAX_LINE_BYTES + 1) {
        const bool arrived = socket.wait_for_bytes(CLOSING_LOOK_INTERVAL);
        if (state.connections.is_closing(ticket)) return;
        if (!arrived) continue;
        const auto bytes = socket.receive();
        if (!bytes) return;
        state.connections.note_activity(ticket);
        if (bytes->empty()) {
            forward_line(tag, buffer.take_rest().value_or(""), state);
            return;
        }
        buffer.append(*bytes);
        while (auto line = buffer.take_line()) {
            if (!forward_line(tag, std::move(*line), state)) return;
        }
    }
}

void log_client_main(const std::string& tag, std::unique_ptr<os::Socket> socket,
                     ListenerState& state, Connections::Ticket ticket) {
    state.messages.send({"SVC", "客户端连接: " + tag});
    forward_lines(tag, *socket, state, ticket);
    state.connections.leave(ticket);
    socket.reset();
    state.messages.send({"SVC", "客户端断开: " + tag});
}

// A connection that cannot be served is closed.
void spawn_log_client(const std::shared_ptr<ListenerState>& state, os::Socket accepted) {
    const auto peer = accepted.peer();
    if (!peer) return;
    // Owned apart, so that the reader can close it before its note.
    auto socket = std::make_unique<os::Socket>(std::move(accepted));
    const auto ticket = state->connections.enter(peer->host);
    auto body = [tag = peer->text(), socket = std::move(socket), state, ticket]() mutable {
        log_client_main(tag, std::move(socket), *state, ticket);
    };
    if (!start_detached("log-client-" + peer->text(), std::move(body))) {
        state->connections.leave(ticket);
    }
}

void log_accept_loop(const std::shared_ptr<ListenerState>& state, const os::Socket& listener) {
    while (true) {
        if (auto socket = listener.accept()) {
            spawn_log_client(state, std::move(*socket));
        } else {
            print_error("[log-server] accept 错误: {}", socket.error().detail);
            sleep_for(ACCEPT_RETRY_PAUSE);
        }
    }
}

Result<> spawn_log_listener(Sender<LogMessage> messages, const os::SocketAddress& address) {
    auto listener = os::Socket::listen(address);
    if (!listener) return fail("绑定 {} 失败: {}", address.text(), listener.error().detail);
    auto state = std::make_shared<ListenerState>(std::move(messages));
    return start_detached("log-server-accept", [state, listener = std::move(*listener)] {
        log_accept_loop(state, listener);
    });
}

}  // namespace

std::filesystem::path log_file() {
    return os::program_folder() / "log-server.log";
}

Result<> start_log_service() {
    auto file = os::own_handle(CreateFileW(log_file().c_str(), FILE_APPEND_DATA,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return os::fail_last_error();

    auto channel = make_channel<LogMessage>(CHANNEL_CAPACITY);
    const auto listening =
        spawn_log_listener(std::move(channel.sender), {"0.0.0.0", LOG_SERVER_PORT});
    write_log_line(file.get(), listening ? "✅ 日志服务已启动 :3154"
                                         : "❌ 日志服务启动失败: " + listening.error().detail);
    return start_detached("log-server-sink",
                          [file = std::move(file), messages = std::move(channel.receiver)] {
                              log_sink_main(file.get(), messages);
                          });
}

}  // namespace velka::log_server
