/*
 * Turns numeric host-and-port text into Winsock addresses and moves bytes over blocking TCP
 * connections. Both connecting and listening first convert the address, which also starts Winsock,
 * then open a socket of the family that the conversion found. A Socket owns its handle from then
 * on and closes it when destroyed, so an early return on failure leaks nothing. The waits with a
 * limit go through select, which takes its time from one shared conversion.
 */
#include "os/socket.hpp"

#include <winsock2.h>

#include <ws2tcpip.h>

#include <array>
#include <limits>

#include "base/text.hpp"
#include "os/handle.hpp"

namespace velka::os {
namespace {

void start_winsock() {
    // The static runs its initialiser once, even when several threads arrive together; later calls
    // cost only a check.
    [[maybe_unused]] static const int started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data);
    }();
}

// The family lies at the same offset in all three views, and the port in v4 and v6, so
// `any.sa_family` tells which was filled and `v4.sin_port` reads either port.
union NativeAddress {
    sockaddr any;
    sockaddr_in v4;
    sockaddr_in6 v6;
};

std::optional<NativeAddress> to_native(const SocketAddress& address) {
    start_winsock();
    NativeAddress native{.v6 = {}};
    if (inet_pton(AF_INET, address.host.c_str(), &native.v4.sin_addr) == 1) {
        native.v4.sin_family = AF_INET;
        native.v4.sin_port = htons(address.port);
        return native;
    }
    // Not IPv4, so IPv6 with an optional numeric zone: "fe80::1%3" gives scope id 3, "::1" gives
    // 0, and "fe80::1%eth0" is refused.
    const auto host_and_zone = split(address.host, "%");
    const auto zone = host_and_zone.size() == 1 ? 0 : parse_number<ULONG>(host_and_zone.back());
    if (!zone || host_and_zone.size() > 2 ||
        inet_pton(AF_INET6, std::string(host_and_zone[0]).c_str(), &native.v6.sin6_addr) != 1) {
        return std::nullopt;
    }
    native.v6.sin6_family = AF_INET6;
    native.v6.sin6_port = htons(address.port);
    native.v6.sin6_scope_id = *zone;
    return native;
}

void set_blocking(SOCKET socket, bool blocking) {
    u_long non_blocking = blocking ? 0 : 1;
    ioctlsocket(socket, FIONBIO, &non_blocking);
}

timeval timeval_of(Clock::duration limit) {
    const auto wait = static_cast<long>(to_timeout(limit));
    // Whole seconds, then the rest in microseconds: 1500 becomes {1, 500000}.
    return {wait / 1000, wait % 1000 * 1000};
}

Result<> wait_until_connected(SOCKET socket, Clock::duration limit) {
    fd_set connected{1, {socket}};
    fd_set refused{1, {socket}};
    timeval timeout = timeval_of(limit);
    // Winsock ignores the first argument. It reports a finished connect in the write set and a
    // failed one in the except set, so both must be watched.
    const int ready = select(0, nullptr, &connected, &refused, &timeout);
    if (ready < 0) return fail_last_error();
    if (ready == 0) return fail_last_error(WSAETIMEDOUT);
    if (refused.fd_count == 0) return {};
    // Stands if getsockopt cannot give the real reason.
    int error = WSAECONNREFUSED;
    int size = sizeof(error);
    getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size);
    return fail_last_error(error);
}

}  // namespace

std::optional<SocketAddress> SocketAddress::parse(std::string_view text) {
    // The last colon, since an IPv6 host has its own: "[::1]:3154" splits into "[::1]" and "3154".
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos || contains(text, "+")) return std::nullopt;
    auto host = text.substr(0, colon);
    const bool bracketed = host.starts_with('[') && host.ends_with(']');
    if (bracketed) host = host.substr(1, host.size() - 2);
    const auto port = parse_number<std::uint16_t>(text.substr(colon + 1));
    if (!port || bracketed != contains(host, ":")) return std::nullopt;

    SocketAddress address{std::string(host), *port};
    if (!to_native(address)) return std::nullopt;
    return address;
}

std::string SocketAddress::text() const {
    return fmt::format("{}:{}", contains(host, ":") ? '[' + host + ']' : host, port);
}

Result<Socket> Socket::open(int family) {
    const SOCKET socket = WSASocketW(family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                     WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == INVALID_SOCKET) return fail_last_error();
    return Socket(socket);
}

Result<Socket> Socket::connect(const SocketAddress& address, Clock::duration limit) {
    const auto native = to_native(address);
    if (!native) return fail_last_error(WSAEINVAL);
    auto socket = open(native->any.sa_family);
    if (!socket) return socket;

    // A blocking connect would wait as long as the system likes; this way it returns at once and
    // select keeps to `limit`.
    set_blocking(socket->socket_, false);
    if (::connect(socket->socket_, &native->any, sizeof(*native)) != 0) {
        if (WSAGetLastError() != WSAEWOULDBLOCK) return fail_last_error();
        if (auto done = wait_until_connected(socket->socket_, limit); !done) {
            return fail(done.error());
        }
    }
    // Send and receive count on waiting, so the mode must be put back before the socket is handed
    // out.
    set_blocking(socket->socket_, true);
    const BOOL on = TRUE;
    setsockopt(socket->socket_, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on),
               sizeof(on));
    return socket;
}

Result<Socket> Socket::listen(const SocketAddress& address) {
    const auto native = to_native(address);
    if (!native) return fail_last_error(WSAEINVAL);
    auto socket = open(native->any.sa_family);
    if (socket && (bind(socket->socket_, &native->any, sizeof(*native)) != 0 ||
                   ::listen(socket->socket_, SOMAXCONN) != 0)) {
        return fail_last_error();
    }
    return socket;
}

Socket::Socket(Socket&& other) noexcept : socket_(std::exchange(other.socket_, INVALID_SOCKET)) {}

Socket& Socket::operator=(Socket&& other) noexcept {
    // The handle held before goes to `other`, whose destructor closes it.
    std::swap(socket_, other.socket_);
    return *this;
}

Socket::~Socket() {
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
}

Result<Socket> Socket::accept() const {
    const SOCKET accepted = ::accept(socket_, nullptr, nullptr);
    if (accepted == INVALID_SOCKET) return fail_last_error();
    return Socket(accepted);
}

std::optional<SocketAddress> Socket::peer() const {
    NativeAddress native{.v6 = {}};
    int size = sizeof(native);
    std::array<char, NI_MAXHOST> host{};
    if (getpeername(socket_, &native.any, &size) != 0 ||
        getnameinfo(&native.any, size, host.data(), host.size(), nullptr, 0, NI_NUMERICHOST) != 0) {
        return std::nullopt;
    }
    return SocketAddress{host.data(), ntohs(native.v4.sin_port)};
}

// A send that moves nothing would otherwise be repeated for ever.
Result<> Socket::send(std::string_view bytes) const {
    // Winsock takes the length as an int, so longer input goes in parts; a send may also take less
    // than offered, and the loop resumes after what went.
    constexpr std::size_t MOST_PER_SEND = std::numeric_limits<int>::max();
    while (!bytes.empty()) {
        const auto part = bytes.substr(0, MOST_PER_SEND);
        const int sent = ::send(socket_, part.data(), static_cast<int>(part.size()), 0);
        if (sent < 0) return fail_last_error();
        if (sent == 0) return fail("发送了 0 字节");
        bytes.remove_prefix(sent);
    }
    return {};
}

Result<std::string> Socket::receive() const {
    std::array<char, 16 * 1024> block;
    const int count = recv(socket_, block.data(), block.size(), 0);
    if (count < 0) return fail_last_error();
    // A count of zero, the peer's orderly close, gives the empty string.
    return std::string(block.data(), count);
}

bool Socket::wait_for_bytes(Clock::duration limit) const {
    fd_set readable{1, {socket_}};
    timeval timeout = timeval_of(limit);
    // A failed wait is left to the receive to report.
    return select(0, &readable, nullptr, nullptr, &timeout) != 0;
}

bool Socket::peer_has_closed() const {
    // Without this check the peek would block on a quiet connection.
    if (!wait_for_bytes({})) return false;
    char byte = 0;
    // Peeking leaves the byte for the next receive. While unread bytes remain this answers false,
    // even if the peer closed after sending them.
    return recv(socket_, &byte, 1, MSG_PEEK) <= 0;
}

void Socket::end_sending() const {
    shutdown(socket_, SD_SEND);
}

}  // namespace velka::os
