#include <winsock2.h>

#include <ws2tcpip.h>

#include <algorithm>
#include <map>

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

// Within the patience, so that a connection the server keeps fails the test and does not hang it.
bool is_closed_by_peer(const os::Socket& socket) {
    return rig::eventually([&] { return socket.peer_has_closed(); });
}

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

TEST_F(LogServer, RunsOnceAndObeysItsTrayEvenWithoutItsPort) {
    const auto squatter = os::Socket::listen({"0.0.0.0", 3154}).value();
    start();
    EXPECT_EQ(rig::Program(velka_ / "velka-log-server.exe").exit_code(), 0U);
    EXPECT_THAT(messages(),
                ElementsAre(StartsWith("❌ 日志服务启动失败: 绑定 0.0.0.0:3154 失败: ")));

    ASSERT_SOON(rig::use_tray(TOOLTIP, 1));
    ASSERT_SOON(rig::visible_window("Notepad"));
    PostMessageW(rig::visible_window("Notepad"), WM_CLOSE, 0, 0);
    ASSERT_TRUE(rig::use_tray(TOOLTIP, 3));
    EXPECT_EQ(server_->exit_code(), 0U);
}

// One connection from the loopback address 127.0.0.2, which says nothing.
class Silent {
public:
    Silent() : socket_(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)) {
        sockaddr_in from{.sin_family = AF_INET};
        inet_pton(AF_INET, "127.0.0.2", &from.sin_addr);
        sockaddr_in to{.sin_family = AF_INET, .sin_port = htons(ADDRESS.port)};
        inet_pton(AF_INET, ADDRESS.host.c_str(), &to.sin_addr);
        if (bind(socket_, reinterpret_cast<sockaddr*>(&from), sizeof(from)) != 0 ||
            ::connect(socket_, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 0) {
            ADD_FAILURE() << "connect from 127.0.0.2: " << WSAGetLastError();
        }
    }
    Silent(Silent&& other) noexcept : socket_(std::exchange(other.socket_, INVALID_SOCKET)) {}
    Silent(const Silent&) = delete;
    ~Silent() {
        if (socket_ != INVALID_SOCKET) closesocket(socket_);
    }

private:
    SOCKET socket_;
};

class LogServerBesideTheDesktop : public rig::Desk {
protected:
    LogServerBesideTheDesktop() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }

    [[nodiscard]] int recorded(std::string_view text) const {
        const auto records = split(velka_.read("log-server.log"), "\n");
        return std::ranges::count_if(records, [&](auto record) { return contains(record, text); });
    }
    [[nodiscard]] int server_threads() const {
        return rig::usage_of(velka_.running("velka-log-server.exe").at(0)).threads;
    }
    // A line of the desktop's, which its sender passes on.
    void say_something() const { play_until("+Shift F2 -Shift", SAID); }

    static constexpr auto SAID = "大写检查已";
};

TEST_F(LogServerBesideTheDesktop, AFloodFromOneAddressPushesOutOnlyItsOwnConnections) {
    velka_.write_json("log_config.json", {{"enabled", true}, {"server_addr", "127.0.0.1:3154"}});
    start();
    // Quiet, so that the desktop says something only when asked to.
    play_until("+Shift F3 F4 -Shift", "文本调试已关闭");
    ASSERT_SOON(recorded("[SVC] 客户端连接: 127.0.0.1:") == 1);
    say_something();
    ASSERT_SOON(recorded(SAID) == 1);
    const int threads = server_threads();

    // More than may be served, before the desktop has anything more to say; then more while it
    // speaks.
    std::vector<Silent> flood(260);
    ASSERT_BECOMES(recorded("[SVC] 客户端连接: 127.0.0.2:"), 260);
    for (int i = 260; i < 300; ++i) {
        flood.emplace_back();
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

    flood.clear();
    EXPECT_BECOMES(server_threads(), threads);
}

}  // namespace
}  // namespace velka
