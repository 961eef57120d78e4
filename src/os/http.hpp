#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.hpp"
#include "base/result.hpp"

// The one HTTP and WebSocket client. Certificates are always checked. Calls block their thread, and
// none beyond its limit, whatever the server does.
namespace velka::os {

// Whether a redirect to this address may be followed. Without one, all may.
using RedirectCheck = std::function<bool(std::string_view url)>;

struct HttpRequest {
    std::string url;
    Clock::duration limit;             // for the whole exchange, with its redirects and the body
    std::vector<std::string> headers;  // "Name: value"
    std::optional<std::string> body;   // makes it a POST
    RedirectCheck may_redirect;
};

struct HttpStatus {
    unsigned code = 0;
    std::string phrase;

    [[nodiscard]] bool ok() const { return code >= 200 && code <= 299; }
    [[nodiscard]] std::string text() const { return fmt::format("HTTP {} {}", code, phrase); }
};

// Streams the body of a successful answer into `sink`; that of any other is not read.
Result<HttpStatus> http_fetch(HttpRequest request,
                              const std::function<Result<>(std::string_view bytes)>& sink);

class HttpExchange;

// One thread at a time may use it. Pings are answered by the system.
class WebSocket {
public:
    enum class Arrival { Nothing, Text, CloseFrame, ConnectionClosed };
    struct Received {
        Arrival what;
        std::string text;
    };

    // `url` begins with "ws://" or "wss://", and so do those that `may_redirect` is asked about.
    static Result<WebSocket> connect(std::string_view url, const RedirectCheck& may_redirect = {});
    WebSocket(WebSocket&&) noexcept;
    ~WebSocket();

    Result<> send(std::string text);
    // Binary messages are dropped. One of more than 16 MiB is a failure.
    Result<Received> receive(Clock::duration wait);
    // Sends a close frame without a status.
    void close();

private:
    explicit WebSocket(std::unique_ptr<HttpExchange> exchange);

    std::unique_ptr<HttpExchange> exchange_;
    bool receiving_ = false;
    std::string message_;
};

}  // namespace velka::os
