#include "os/http.hpp"

#include <windows.h>

#include <shlwapi.h>

#include "base/text.hpp"
#include "os/http_exchange.hpp"

namespace velka::os {
namespace {

constexpr int MOST_HTTP_REDIRECTS = 10;
constexpr int MOST_WEB_SOCKET_REDIRECTS = 3;
constexpr auto HANDSHAKE_LIMIT = 30s;
constexpr auto SEND_LIMIT = 30s;
constexpr auto CLOSE_LIMIT = 1s;
constexpr std::size_t LONGEST_MESSAGE = 16 * 1024 * 1024;

// Between "ws" and "http", and so between "wss" and "https".
std::string with_scheme(std::string_view url, std::string_view from, std::string_view to) {
    if (!equals_ignore_case(url.substr(0, from.size()), from)) return std::string(url);
    return std::string(to).append(url.substr(from.size()));
}

std::string resolve_location(const std::string& base, const std::string& location) {
    if (contains(location.substr(0, location.find('?')), "://")) return location;
    std::array<wchar_t, 8192> url;
    DWORD length = url.size();
    if (FAILED(
            UrlCombineW(to_wide(base).c_str(), to_wide(location).c_str(), url.data(), &length, 0)))
        return {};
    return to_utf8(std::wstring_view(url.data(), length));
}

// WinHTTP would follow any redirect, and take the request's headers along.
Result<std::unique_ptr<HttpExchange>> follow_redirects(HttpRequest request, bool upgrade,
                                                       Clock::time_point deadline) {
    for (int left = upgrade ? MOST_WEB_SOCKET_REDIRECTS : MOST_HTTP_REDIRECTS; left >= 0; --left) {
        auto exchange = HttpExchange::start(request, upgrade, deadline);
        if (!exchange) return exchange;
        const auto code = (*exchange)->status().code;
        const auto location = (*exchange)->header(WINHTTP_QUERY_LOCATION);
        if (code / 100 != 3 || location.empty()) return exchange;

        request.url = resolve_location(request.url, location);
        if (upgrade) request.url = with_scheme(request.url, "ws", "http");
        if (request.may_redirect && !request.may_redirect(request.url))
            return fail("拒绝重定向到 {}", location);
        if (code <= HTTP_STATUS_REDIRECT_METHOD) request.body.reset();
    }
    return fail("重定向次数过多");
}

bool is_lost_connection(DWORD error) {
    return error == ERROR_WINHTTP_CONNECTION_ERROR ||
           error == ERROR_WINHTTP_INVALID_SERVER_RESPONSE || error == WSAECONNRESET;
}

}  // namespace

Result<HttpStatus> http_fetch(HttpRequest request,
                              const std::function<Result<>(std::string_view bytes)>& sink) {
    const auto deadline = Clock::now() + request.limit;
    const auto exchange = follow_redirects(std::move(request), false, deadline);
    if (!exchange) return fail(exchange.error());
    auto status = (*exchange)->status();
    while (status.ok()) {
        if (Clock::now() > deadline) return HttpExchange::failure(ERROR_WINHTTP_TIMEOUT);
        const auto bytes = (*exchange)->read(deadline);
        if (!bytes) return fail(bytes.error());
        if (bytes->empty()) break;
        if (const auto taken = sink(*bytes); !taken) return fail(taken.error());
    }
    return status;
}

WebSocket::WebSocket(std::unique_ptr<HttpExchange> exchange) : exchange_(std::move(exchange)) {}
WebSocket::WebSocket(WebSocket&&) noexcept = default;
WebSocket::~WebSocket() = default;

Result<WebSocket> WebSocket::connect(std::string_view url, const RedirectCheck& may_redirect) {
    HttpRequest request{with_scheme(url, "ws", "http"), HANDSHAKE_LIMIT};
    if (request.url == url) return HttpExchange::failure(ERROR_WINHTTP_UNRECOGNIZED_SCHEME);
    request.may_redirect = [&](std::string_view next) {
        return !may_redirect || may_redirect(with_scheme(next, "http", "ws"));
    };
    auto exchange = follow_redirects(std::move(request), true, Clock::now() + HANDSHAKE_LIMIT);
    if (!exchange) return fail(exchange.error());
    if (const auto status = (*exchange)->status(); status.code != HTTP_STATUS_SWITCH_PROTOCOLS) {
        return fail("{}", status.text());
    }
    if (const auto upgraded = (*exchange)->complete_upgrade(); !upgraded)
        return fail(upgraded.error());
    return WebSocket(std::move(*exchange));
}

Result<> WebSocket::send(std::string text) {
    return exchange_->send_message(std::move(text), Clock::now() + SEND_LIMIT);
}

Result<WebSocket::Received> WebSocket::receive(Clock::duration wait) {
    const auto deadline = Clock::now() + wait;
    while (true) {
        // A receive that a wait has outlasted stays under way for the next call.
        if (!std::exchange(receiving_, true)) exchange_->begin_receive();
        const auto piece = exchange_->await_receive(deadline);
        if (!piece) return Received{Arrival::Nothing};
        receiving_ = false;

        if (is_lost_connection(piece->error)) return Received{Arrival::ConnectionClosed};
        if (piece->error != ERROR_SUCCESS) return HttpExchange::failure(piece->error);
        if (piece->type == WINHTTP_WEB_SOCKET_CLOSE_BUFFER_TYPE) {
            close();
            return Received{Arrival::CloseFrame};
        }
        message_ += exchange_->received(*piece);
        if (message_.size() > LONGEST_MESSAGE) return fail("消息超过 {} 字节", LONGEST_MESSAGE);
        if (piece->type == WINHTTP_WEB_SOCKET_BINARY_MESSAGE_BUFFER_TYPE) message_.clear();
        if (piece->type == WINHTTP_WEB_SOCKET_UTF8_MESSAGE_BUFFER_TYPE) {
            return Received{Arrival::Text, std::exchange(message_, {})};
        }
    }
}

void WebSocket::close() {
    exchange_->send_close(Clock::now() + CLOSE_LIMIT);
}

}  // namespace velka::os
