#include "log_service.hpp"

#include <deque>
#include <list>
#include <optional>
#include <vector>

#include "base/channel.hpp"
#include "base/line_buffer.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "base/thread.hpp"
#include "connections.hpp"
#include "os/door.hpp"
#include "os/process.hpp"
#include "os/socket.hpp"
#include "os/system.hpp"

namespace velka::log_server {
namespace {

constexpr std::uint16_t LOG_SERVER_PORT = 3154;
constexpr std::size_t MAX_LINE_BYTES = 1024 * 1024;
// Closing ones included; a newcomer waits for one of them to end.
constexpr std::size_t MAX_READERS = 256;
// Accepted, and waiting for a reader; more wait with the system, unaccepted.
constexpr std::size_t MAX_WAITING = 64;
constexpr std::size_t MAX_BYTES_PER_WRITE = 64 * 1024;
constexpr auto ACCEPT_LOOK_INTERVAL = 100ms;
// How long a reader waits for bytes before it looks whether its connection is closing.
constexpr auto CLOSING_LOOK_INTERVAL = 250ms;
// A connection told to close has seen its end, and has this long to send what it still holds:
// with no byte for the first, or in all for the second, the server closes it.
constexpr auto CLOSING_QUIET = 1s;
constexpr auto CLOSING_MOST = 10s;

// A reader has one batch of lines at most waiting for the sink, so that a line of one connection
// waits behind no more than a batch of each other's, whatever they send.
class Turn {
public:
    void wait_and_take() {
        const std::lock_guard lock(mutex_);
        taken_.wait_until(mutex_, Signal::NEVER, [&] { return !waiting_; });
        waiting_ = true;
    }
    void pass() {
        const std::lock_guard lock(mutex_);
        waiting_ = false;
        taken_.notify_all();
    }

private:
    Signal::Mutex mutex_;
    Signal taken_;
    bool waiting_ = false;
};

// The lines of one read of a connection, or a note of the service's own.
struct LogMessage {
    std::string tag;
    std::vector<std::string> lines;
    std::shared_ptr<Turn> turn;  // none for a note
};

struct ListenerState {
    Sender<LogMessage> messages;
    Connections connections{MAX_READERS};
};

void send_note(const ListenerState& state, std::string text) {
    state.messages.send({"SVC", {std::move(text)}, nullptr});
}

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
            for (const auto& line : message->lines) {
                records += fmt::format("[{}] [{}] {}\n", time, message->tag, line);
            }
            if (message->turn) message->turn->pass();
        } while (records.size() < MAX_BYTES_PER_WRITE && (message = messages.try_receive()));
        std::ignore = os::write_all(file, records);
    }
}

// False for a line that ends the connection.
bool keep_line(std::string line, std::vector<std::string>& lines) {
    if (line.size() > MAX_LINE_BYTES || !is_valid_utf8(line)) return false;
    line.erase(line.find_last_not_of('\r') + 1);
    if (!line.empty()) lines.push_back(std::move(line));
    return true;
}

// Cuts what a connection sends into lines, and hands them to the sink a read's worth at a time.
class LineForwarder {
public:
    LineForwarder(std::string tag, const ListenerState& state)
        : tag_(std::move(tag)), state_(state) {}

    // False once a line has ended the connection.
    bool forward(std::string_view bytes) {
        buffer_.append(bytes);
        std::vector<std::string> lines;
        bool fine = true;
        while (fine) {
            auto line = buffer_.take_line();
            if (!line) break;
            fine = keep_line(std::move(*line), lines);
        }
        send(std::move(lines));
        // One byte more, for the carriage return of a longest line whose line feed is to come.
        return fine && buffer_.size() <= MAX_LINE_BYTES + 1;
    }
    // At the end: a last line that had no line feed.
    void forward_rest() {
        std::vector<std::string> lines;
        if (auto rest = buffer_.take_rest()) std::ignore = keep_line(std::move(*rest), lines);
        send(std::move(lines));
    }

private:
    void send(std::vector<std::string> lines) {
        if (lines.empty()) return;
        turn_->wait_and_take();
        state_.messages.send({tag_, std::move(lines), turn_});
    }

    std::string tag_;
    const ListenerState& state_;
    LineBuffer buffer_;
    std::shared_ptr<Turn> turn_ = std::make_shared<Turn>();
};

// Until the stream ends, a read fails, a line ends the connection, or one that is told to close
// has sent what it still held: it is shown the end of the stream first.
void forward_lines(const std::string& tag, const os::Socket& socket, ListenerState& state,
                   Connections::Ticket ticket) {
    LineForwarder forwarder(tag, state);
    std::optional<Clock::time_point> closing_since;
    while (true) {
        if (!closing_since && state.connections.is_closing(ticket)) {
            closing_since = Clock::now();
            socket.end_sending();
        }
        if (closing_since && Clock::now() - *closing_since > CLOSING_MOST) {
            return forwarder.forward_rest();
        }
        if (!socket.wait_for_bytes(closing_since ? CLOSING_QUIET : CLOSING_LOOK_INTERVAL)) {
            if (closing_since) return forwarder.forward_rest();
            continue;
        }
        const auto bytes = socket.receive();
        if (!bytes) return;
        if (bytes->empty()) return forwarder.forward_rest();
        state.connections.note_activity(ticket);
        if (!forwarder.forward(*bytes)) return;
    }
}

void log_client_main(const std::string& tag, std::unique_ptr<os::Socket> socket,
                     ListenerState& state, Connections::Ticket ticket) {
    send_note(state, "客户端连接: " + tag);
    forward_lines(tag, *socket, state, ticket);
    state.connections.leave(ticket);
    socket.reset();
    send_note(state, "客户端断开: " + tag);
}

// A connection that cannot be served is closed.
std::optional<OwnedThread> spawn_log_client(const std::shared_ptr<ListenerState>& state,
                                            os::Socket accepted) {
    const auto peer = accepted.peer();
    if (!peer) return std::nullopt;
    // Owned apart, so that the reader can close it before its note.
    auto socket = std::make_unique<os::Socket>(std::move(accepted));
    const auto ticket = state->connections.enter(peer->host);
    auto body = [tag = peer->text(), socket = std::move(socket), state, ticket]() mutable {
        log_client_main(tag, std::move(socket), *state, ticket);
    };
    auto reader = OwnedThread::start("log-client-" + peer->text(), std::move(body));
    if (!reader) {
        state->connections.leave(ticket);
        return std::nullopt;
    }
    return std::move(*reader);
}

// Readers that have ended are joined here, so that those alive, closing ones too, are never more
// than MAX_READERS.
void log_accept_loop(const std::shared_ptr<ListenerState>& state, const os::Socket& listener) {
    std::list<OwnedThread> readers;
    std::deque<os::Socket> waiting;
    while (true) {
        std::erase_if(readers, [](const OwnedThread& reader) { return reader.ended(); });
        for (; !waiting.empty() && readers.size() < MAX_READERS; waiting.pop_front()) {
            if (auto reader = spawn_log_client(state, std::move(waiting.front()))) {
                readers.push_back(std::move(*reader));
            }
        }
        state->connections.make_room(waiting.size());
        if (waiting.size() == MAX_WAITING) {
            sleep_for(ACCEPT_LOOK_INTERVAL);
            continue;
        }
        if (!listener.wait_for_bytes(ACCEPT_LOOK_INTERVAL)) continue;
        if (auto socket = listener.accept()) {
            waiting.push_back(std::move(*socket));
        } else {
            print_error("[log-server] accept 错误: {}", socket.error().detail);
            sleep_for(ACCEPT_LOOK_INTERVAL);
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
    const auto folder = os::Door::open(log_file().parent_path());
    auto opened = folder ? folder->append(log_file().filename()) : fail(folder.error());
    if (!opened) return fail(opened.error());
    auto file = std::move(*opened);

    auto channel = make_channel<LogMessage>();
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
