#include <winsock2.h>

#include <ws2tcpip.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <ranges>
#include <span>

#include <gmock/gmock.h>

#include "base/thread.hpp"
#include "os/socket.hpp"
#include "tests/rig/desk.hpp"
#include "tests/rig/rig.hpp"
#include "tests/rig/usage.hpp"

namespace velka {
namespace {

using testing::ElementsAre;
using testing::StartsWith;

constexpr auto TOOLTIP = "Velka 日志服务";
const os::SocketAddress ADDRESS{"127.0.0.1", 3154};

os::Socket connect() {
    return os::Socket::connect(ADDRESS, rig::PATIENCE).value();
}

// Whether the process of the window counts Administrators only to deny, as a program started with
// the operator's rights alone does.
bool runs_unelevated(HWND window) {
    DWORD id = 0;
    GetWindowThreadProcessId(window, &id);
    const os::Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
    HANDLE token = nullptr;
    if (!process || !OpenProcessToken(process.get(), TOKEN_QUERY, &token)) return false;
    const os::Handle owned(token);
    std::vector<char> groups(64 * 1024);
    DWORD size = 0;
    if (!GetTokenInformation(token, TokenGroups, groups.data(), groups.size(), &size)) return false;
    const auto* list = reinterpret_cast<TOKEN_GROUPS*>(groups.data());
    return std::ranges::any_of(std::span(list->Groups, list->GroupCount), [](const auto& group) {
        return IsWellKnownSid(group.Sid, WinBuiltinAdministratorsSid) &&
               (group.Attributes & SE_GROUP_USE_FOR_DENY_ONLY) != 0;
    });
}

// Within the patience, so that a connection the server keeps fails the test and does not hang it.
bool is_closed_by_peer(const os::Socket& socket) {
    return rig::eventually([&] { return socket.peer_has_closed(); });
}

// A connection from another loopback address, as another machine's sender would make it.
class Peer {
public:
    explicit Peer(const char* from, bool blocking = true) : socket_(open()) {
        sockaddr_in local{.sin_family = AF_INET};
        inet_pton(AF_INET, from, &local.sin_addr);
        sockaddr_in to{.sin_family = AF_INET, .sin_port = htons(ADDRESS.port)};
        inet_pton(AF_INET, ADDRESS.host.c_str(), &to.sin_addr);
        if (bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 ||
            ::connect(socket_, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 0) {
            ADD_FAILURE() << "connect from " << from << ": " << WSAGetLastError();
        }
        u_long non_blocking = blocking ? 0 : 1;
        ioctlsocket(socket_, FIONBIO, &non_blocking);
    }
    Peer(Peer&& other) noexcept : socket_(std::exchange(other.socket_, INVALID_SOCKET)) {}
    Peer& operator=(Peer&& other) noexcept {
        std::swap(socket_, other.socket_);
        return *this;
    }
    Peer(const Peer&) = delete;
    ~Peer() {
        if (socket_ != INVALID_SOCKET) closesocket(socket_);
    }

    // The bytes that went, 0 when none could go now, or nothing when the connection is lost.
    [[nodiscard]] std::optional<int> send_some(std::string_view bytes) const {
        const int sent = ::send(socket_, bytes.data(), static_cast<int>(bytes.size()), 0);
        if (sent >= 0) return sent;
        if (WSAGetLastError() == WSAEWOULDBLOCK) return 0;
        return std::nullopt;
    }
    [[nodiscard]] bool send(std::string_view bytes) const {
        return send_some(bytes) == static_cast<int>(bytes.size());
    }
    // The server has ended the connection, seen without waiting, as velka-desktop's sender sees it.
    [[nodiscard]] bool has_ended() const {
        fd_set readable{1, {socket_}};
        timeval now{};
        char byte = 0;
        return select(0, &readable, nullptr, nullptr, &now) != 0 &&
               recv(socket_, &byte, 1, MSG_PEEK) <= 0;
    }

private:
    static SOCKET open() {
        [[maybe_unused]] static const int started = [] {
            WSADATA data;
            return WSAStartup(MAKEWORD(2, 2), &data);
        }();
        return socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    }

    SOCKET socket_;
};

class LogServer : public testing::Test {
protected:
    void start() {
        server_.emplace(velka_ / "velka-log-server.exe");
        ASSERT_SOON(!messages().empty());
    }

    // The whole records, without their time stamps.
    [[nodiscard]] std::vector<std::string> messages() const {
        const auto log = velka_.read("log-server.log");
        auto records = split(log, "\n");
        records.pop_back();
        std::vector<std::string> texts;
        texts.reserve(records.size());
        for (const auto record : records) texts.emplace_back(record.substr(record.find("] ") + 2));
        return texts;
    }

    [[nodiscard]] int count(std::string_view text) const {
        return std::ranges::count_if(messages(), [&](const auto& m) { return contains(m, text); });
    }

    // Newer speakers from its address than `pushed`, as many as fill the server, and one more: so
    // it is the one told to make room.
    [[nodiscard]] std::vector<Peer> push_out(const Peer& pushed) const {
        std::vector<Peer> others;
        for (int i = 0; i < 255; ++i) EXPECT_TRUE(others.emplace_back("127.0.0.2").send("x\n"));
        EXPECT_BECOMES(count("] x"), 255);
        others.emplace_back("127.0.0.2");
        EXPECT_SOON(pushed.has_ended());
        return others;
    }

    [[nodiscard]] std::map<std::string, std::vector<std::string>> lines_by_sender() const {
        std::map<std::string, std::vector<std::string>> lines;
        for (const auto& message : messages()) {
            const auto end = message.find("] ");
            if (message.starts_with("[127.0.0.1:"))
                lines[message.substr(0, end)].push_back(message.substr(end + 2));
        }
        return lines;
    }

    rig::Installation velka_;
    std::optional<rig::Program> server_;
};

TEST_F(LogServer, RecordsTheLinesOfAConnectionBetweenItsNotes) {
    start();
    ASSERT_TRUE(connect().send("甲\nb\r\r\n\n\r\n  c\rd  \nlast"));
    ASSERT_BECOMES(count("客户端断开"), 1);
    EXPECT_EQ(messages()[0], "✅ 日志服务已启动 :3154");
    EXPECT_THAT(messages()[1], StartsWith("[SVC] 客户端连接: 127.0.0.1:"));
    EXPECT_THAT(lines_by_sender().begin()->second, ElementsAre("甲", "b", "  c\rd  ", "last"));
}

TEST_F(LogServer, FortySendersArriveWholeAndInOrder) {
    start();
    std::vector<std::string> lines;
    lines.reserve(2500);
    for (int i = 0; i < 2500; ++i) lines.push_back(fmt::format("第 {} 行", i));
    std::vector<std::jthread> senders(40);
    for (auto& sender : senders) {
        sender = std::jthread([&] { EXPECT_TRUE(connect().send(join(lines, "\n"))); });
    }
    ASSERT_BECOMES(count("客户端断开"), 40);
    const auto received = lines_by_sender();
    EXPECT_EQ(received.size(), 40U);
    for (const auto& [sender, its_lines] : received) EXPECT_TRUE(its_lines == lines) << sender;
}

TEST_F(LogServer, HostileSendersEndOnlyTheirOwnConnections) {
    start();
    const auto honest = connect();
    for (const auto& bytes :
         {std::string("good\nbad \xFF\nlost\n"), std::string(1024 * 1024 + 2, 'x')}) {
        const auto hostile = connect();
        std::ignore = hostile.send(bytes);
        EXPECT_TRUE(is_closed_by_peer(hostile));
    }
    ASSERT_BECOMES(count("客户端断开"), 2);
    ASSERT_TRUE(honest.send("still here\n"));
    EXPECT_BECOMES(count("still here"), 1);
    EXPECT_EQ(count("good"), 1);
    EXPECT_EQ(count("bad") + count("lost") + count("xxx"), 0);
}

TEST_F(LogServer, ConnectionsThatSayNothingMakeRoomForThoseThatSpeak) {
    start();
    // Goes on talking while the others crowd in.
    std::jthread busy([](const std::stop_token& stop) {
        const auto socket = connect();
        for (int i = 0; !stop.stop_requested(); ++i) {
            ASSERT_TRUE(socket.send(fmt::format("busy {}\n", i)));
            sleep_for(2ms);
        }
        ASSERT_TRUE(socket.send("busy done\n"));
    });
    std::vector<os::Socket> idle;
    std::generate_n(std::back_inserter(idle), 300, connect);
    busy.request_stop();
    busy.join();

    std::vector<std::string> lines(100);
    for (int i = 0; i < 100; ++i) lines[i] = fmt::format("late {}", i);
    ASSERT_TRUE(connect().send(join(lines, "\n") + "\n"));
    ASSERT_BECOMES(count("late 99"), 1);
    ASSERT_BECOMES(count("busy done"), 1);
    for (const auto& [sender, its_lines] : lines_by_sender()) {
        if (its_lines.front() == lines.front()) {
            EXPECT_EQ(its_lines, lines);
            continue;
        }
        for (std::size_t i = 0; i + 1 < its_lines.size(); ++i)
            EXPECT_EQ(its_lines[i], fmt::format("busy {}", i)) << sender;
    }
    EXPECT_TRUE(is_closed_by_peer(idle.front()));
}

// Idler than all of them, but it has spoken.
TEST_F(LogServer, ConnectionsThatSayNothingGoBeforeOneThatHasSpoken) {
    start();
    const auto speaker = connect();
    ASSERT_TRUE(speaker.send("first\n"));
    ASSERT_BECOMES(count("first"), 1);
    std::vector<os::Socket> idle;
    std::generate_n(std::back_inserter(idle), 300, connect);
    ASSERT_BECOMES(count("客户端断开"), 300 - 255);
    ASSERT_TRUE(speaker.send("second\n"));
    ASSERT_BECOMES(count("second"), 1);
    EXPECT_EQ(lines_by_sender().begin()->second, std::vector<std::string>({"first", "second"}));
    EXPECT_FALSE(speaker.peer_has_closed());
}

TEST_F(LogServer, RunsOnceAndObeysItsTrayEvenWithoutItsPort) {
    const auto squatter = os::Socket::listen({"0.0.0.0", 3154}).value();
    start();
    EXPECT_EQ(rig::Program(velka_ / "velka-log-server.exe").exit_code(), 0U);
    EXPECT_THAT(messages(),
                ElementsAre(StartsWith("❌ 日志服务启动失败: 绑定 0.0.0.0:3154 失败: ")));

    ASSERT_SOON(rig::use_tray(TOOLTIP, 1));
    ASSERT_SOON(rig::visible_window("Notepad"));
    EXPECT_TRUE(runs_unelevated(rig::visible_window("Notepad"))) << "the editor of the log";
    PostMessageW(rig::visible_window("Notepad"), WM_CLOSE, 0, 0);
    ASSERT_TRUE(rig::use_tray(TOOLTIP, 3));
    EXPECT_EQ(server_->exit_code(), 0U);
}

// Connections from 127.0.0.2 that send numbered lines without pause, many to a send, on a few
// threads; each that the server ends is replaced by a new one. A line names its connection and its
// place: "洪 7 41".
class Flood {
public:
    explicit Flood(int size) {
        for (int i = 0; i < THREADS; ++i) {
            threads_.emplace_back(
                [this, size](const std::stop_token& stop) { run(size / THREADS, stop); });
        }
    }

    // Those that saw the end, each with the number of lines that it sent whole.
    [[nodiscard]] std::map<int, int> pushed_out() const {
        const std::lock_guard lock(mutex_);
        return pushed_out_;
    }
    [[nodiscard]] int lost() const { return lost_; }
    // Closes every connection.
    void stop() { threads_.clear(); }

private:
    static constexpr int THREADS = 4;
    static constexpr int LINES_A_SEND = 50;

    struct Stream {
        Peer peer{"127.0.0.2", false};
        int id = 0;
        int sent = 0;
        std::string unsent;  // of the lines that are going
        int going = 0;       // of whole lines in it
    };

    void run(int size, const std::stop_token& stop) {
        std::vector<Stream> streams(size);
        for (auto& stream : streams) stream.id = ids_++;
        while (!stop.stop_requested()) {
            bool moved = false;
            for (auto& stream : streams) {
                if (stream.unsent.empty()) {
                    stream.sent += std::exchange(stream.going, 0);
                    if (stream.peer.has_ended()) {
                        const std::lock_guard lock(mutex_);
                        pushed_out_[stream.id] = stream.sent;
                        stream = {.id = ids_++};
                        continue;
                    }
                    for (; stream.going < LINES_A_SEND; ++stream.going) {
                        stream.unsent +=
                            fmt::format("洪 {} {}\n", stream.id, stream.sent + stream.going);
                    }
                }
                const auto sent = stream.peer.send_some(stream.unsent);
                if (!sent) {
                    ++lost_;
                    stream = {.id = ids_++};
                    continue;
                }
                moved |= *sent > 0;
                stream.unsent.erase(0, *sent);
            }
            if (!moved) sleep_for(1ms);
        }
    }

    mutable std::mutex mutex_;
    std::map<int, int> pushed_out_;
    std::atomic<int> ids_ = 0;
    std::atomic<int> lost_ = 0;
    std::vector<std::jthread> threads_;
};

class LogServerBesideTheDesktop : public rig::Desk {
protected:
    // Every record so far that holds `text`, but for the flood's.
    int recorded(std::string_view text) {
        read_new_records();
        return std::ranges::count_if(seen_, [&](const auto& m) { return contains(m, text); });
    }

    [[nodiscard]] int server_threads() const {
        return rig::usage_of(velka_.running("velka-log-server.exe").at(0)).threads;
    }
    // A line of the desktop's, which its sender passes on.
    void say_something() const { play_until("+Shift F2 -Shift", SAID); }
    void start_quiet() {
        velka_.write_json("log_config.json",
                          {{"enabled", true}, {"server_addr", "127.0.0.1:3154"}});
        start();
        // Quiet, so that the desktop says something only when asked to.
        play_until("+Shift F3 F4 -Shift", "文本调试已关闭");
        ASSERT_SOON(recorded("[SVC] 客户端连接: 127.0.0.1:") == 1);
        say_something();
        ASSERT_SOON(recorded(SAID) == 1);
    }

    static constexpr auto SAID = "大写检查已";

    struct FloodLines {
        int count = 0;
        bool in_order = true;
    };
    std::map<int, FloodLines> flood_lines_;  // by connection

private:
    // Reads on from where it stopped, a part at a time, for the flood writes much.
    void read_new_records() {
        constexpr std::size_t PART = 16 * 1024 * 1024;
        std::ifstream file(velka_ / "log-server.log", std::ios::binary);
        file.seekg(static_cast<std::streamoff>(read_));
        std::string part(PART, '\0');
        while (file.read(part.data(), PART), file.gcount() > 0) {
            const std::string_view bytes(part.data(), static_cast<std::size_t>(file.gcount()));
            const auto end = bytes.rfind('\n');
            if (end == std::string_view::npos) return;
            read_ += end + 1;
            for (const auto record : split(bytes.substr(0, end), "\n")) {
                const auto message = record.substr(record.find("] ") + 2);
                if (!tally(message)) seen_.emplace_back(message);
            }
            file.seekg(static_cast<std::streamoff>(read_));
        }
    }

    // A line of the flood's is counted, not kept.
    bool tally(std::string_view message) {
        constexpr std::string_view MARK = "] 洪 ";
        const auto line = message.find(MARK);
        if (!message.starts_with("[127.0.0.2:") || line == std::string_view::npos) return false;
        // A line cut short where a connection closed counts as none.
        const auto numbers = split(message.substr(line + MARK.size()), " ");
        const auto id = parse_number<int>(numbers[0]);
        const auto place = parse_number<int>(numbers.size() == 2 ? numbers[1] : "");
        if (!id || !place) return true;
        auto& lines = flood_lines_[*id];
        lines.in_order &= *place == lines.count++;
        return true;
    }

    std::vector<std::string> seen_;
    std::size_t read_ = 0;
};

TEST_F(LogServerBesideTheDesktop, AFloodFromOneAddressPushesOutOnlyItsOwnConnections) {
    start_quiet();
    const int threads = server_threads();

    // More than may be served, before the desktop has anything more to say; then more while it
    // speaks. They say nothing, and keep their side open.
    std::vector<Peer> flood;
    std::generate_n(std::back_inserter(flood), 260, [] { return Peer("127.0.0.2"); });
    ASSERT_BECOMES(recorded("[SVC] 客户端连接: 127.0.0.2:"), 260);
    for (int i = 260; i < 300; ++i) {
        flood.emplace_back("127.0.0.2");
        if (i % 10 == 0) say_something();
    }
    for (int i = 0; i < 3; ++i) say_something();
    EXPECT_BECOMES(recorded(SAID), desktop_->count(SAID));
    EXPECT_EQ(recorded("[SVC] 客户端连接: 127.0.0.1:"), 1);
    EXPECT_EQ(recorded("[SVC] 客户端断开: 127.0.0.1:"), 0);
    // The pushed out have gone while the flood still holds them open.
    ASSERT_BECOMES(recorded("[SVC] 客户端连接: 127.0.0.2:"), 300);
    EXPECT_BECOMES(recorded("[SVC] 客户端断开: 127.0.0.2:"), 300 - 255);
    EXPECT_BECOMES(server_threads(), threads + 255);
    EXPECT_TRUE(std::ranges::all_of(flood | std::views::take(45), &Peer::has_ended));

    flood.clear();
    EXPECT_BECOMES(server_threads(), threads);
}

// The flood sends without pause: the desktop's lines still pass it, the server's threads stay
// within their bound, and the pushed out keep what they sent.
TEST_F(LogServerBesideTheDesktop, AFloodThatSendsKeepsItsLinesAndLetsTheDesktopsPass) {
    start_quiet();
    const int threads = server_threads();
    const int most_threads = threads + 255;

    Flood flood(300);
    int highest = 0;
    for (int i = 0; i < 5; ++i) {
        say_something();
        highest = std::max(highest, server_threads());
    }
    EXPECT_LE(highest, most_threads);
    EXPECT_BECOMES(recorded(SAID), desktop_->count(SAID));
    EXPECT_SOON(flood.pushed_out().size() >= 300 - 255);
    EXPECT_LE(server_threads(), most_threads);
    EXPECT_EQ(recorded("[SVC] 客户端连接: 127.0.0.1:"), 1);
    EXPECT_EQ(recorded("[SVC] 客户端断开: 127.0.0.1:"), 0);

    flood.stop();
    EXPECT_BECOMES(server_threads(), threads);
    std::ignore = recorded("");
    EXPECT_EQ(flood.lost(), 0);
    for (const auto& [id, sent] : flood.pushed_out()) {
        const auto lines = flood_lines_[id];
        EXPECT_TRUE(lines.count == sent && lines.in_order)
            << "connection " << id << " sent " << sent << " lines, " << lines.count << " recorded, "
            << (lines.in_order ? "in order" : "not in order");
    }
}

// The server ends a connection that is pushed out, and writes what it sent until it closed too,
// though the line that it was sending had come in two reads, the first cut inside a character.
TEST_F(LogServer, APushedOutConnectionKeepsALineSplitAcrossReads) {
    start();
    const Peer pushed("127.0.0.2");
    ASSERT_TRUE(pushed.send("前\n甲\xE4\xB9"));
    ASSERT_BECOMES(count("前"), 1);
    const auto others = push_out(pushed);
    ASSERT_TRUE(pushed.send("\x99丙\n"));
    ASSERT_BECOMES(count("客户端断开"), 1);
    EXPECT_EQ(count("] 甲乙丙"), 1);
    EXPECT_EQ(count("甲"), 1);
    EXPECT_BECOMES(count("客户端连接"), 257);
}

// One that goes on sending once it has seen the end holds its place only for a while.
TEST_F(LogServer, APushedOutConnectionThatGoesOnSendingIsClosedAllTheSame) {
    start();
    const Peer pushed("127.0.0.2");
    ASSERT_TRUE(pushed.send("前\n"));
    ASSERT_BECOMES(count("前"), 1);
    const auto others = push_out(pushed);
    std::atomic<bool> cut = false;
    std::jthread sending([&](const std::stop_token& stop) {
        while (!stop.stop_requested() && !cut) cut = !pushed.send("还在说\n");
    });
    EXPECT_BECOMES(count("客户端连接"), 257);
    EXPECT_SOON(cut);
    EXPECT_EQ(count("客户端断开"), 1);
}

}  // namespace
}  // namespace velka
