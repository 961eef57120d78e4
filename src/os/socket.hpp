#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.hpp"
#include "base/result.hpp"

namespace velka::os {

struct SocketAddress {
    std::string host;  // numeric, without brackets
    std::uint16_t port = 0;

    // "127.0.0.1:3154" or "[::1]:3154". Names are refused; nothing is resolved.
    static std::optional<SocketAddress> parse(std::string_view text);
    [[nodiscard]] std::string text() const;
};

// A blocking TCP socket that child processes do not inherit.
class Socket {
public:
    // With TCP_NODELAY set.
    static Result<Socket> connect(const SocketAddress& address, Clock::duration limit);
    static Result<Socket> listen(const SocketAddress& address);

    Socket(Socket&& other) noexcept;
    Socket& operator=(Socket&& other) noexcept;
    ~Socket();

    Result<Socket> accept() const;
    [[nodiscard]] std::optional<SocketAddress> peer() const;
    Result<> send(std::string_view bytes) const;
    // What has arrived, after waiting for it; empty when the peer has closed.
    Result<std::string> receive() const;
    // Whether a receive would return at once, after waiting at most `limit` for it to.
    [[nodiscard]] bool wait_for_bytes(Clock::duration limit) const;
    // Whether the peer has closed its side, or the connection is lost, seen without waiting.
    [[nodiscard]] bool peer_has_closed() const;
    // Closes this side: the peer sees the end of the stream, and may still send.
    void end_sending() const;

private:
    explicit Socket(std::uintptr_t socket) : socket_(socket) {}
    static Result<Socket> open(int family);

    std::uintptr_t socket_;
};

}  // namespace velka::os
