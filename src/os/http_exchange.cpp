#include "os/http_exchange.hpp"

#include "base/text.hpp"
#include "base/thread.hpp"

namespace velka::os {
namespace {

// The system has no messages for WinHTTP's own codes.
constexpr std::pair<DWORD, std::string_view> ERROR_TEXTS[] = {
    {ERROR_WINHTTP_TIMEOUT, "超时"},
    {ERROR_WINHTTP_INVALID_URL, "地址无效"},
    {ERROR_WINHTTP_UNRECOGNIZED_SCHEME, "地址无效"},
    {ERROR_WINHTTP_NAME_NOT_RESOLVED, "无法解析主机名"},
    {ERROR_WINHTTP_CANNOT_CONNECT, "无法连接"},
    {ERROR_WINHTTP_CONNECTION_ERROR, "连接中断"},
    {ERROR_WINHTTP_INVALID_SERVER_RESPONSE, "应答无效"},
    {ERROR_WINHTTP_SECURE_FAILURE, "证书或加密通道无效"},
};

DWORD error_of(BOOL succeeded) {
    return succeeded != FALSE ? ERROR_SUCCESS : GetLastError();
}

template <typename T>
BOOL set_option(HINTERNET handle, DWORD option, T value) {
    return WinHttpSetOption(handle, option, &value, sizeof(value));
}

}  // namespace

Failure HttpExchange::failure(DWORD error) {
    for (const auto& [code, text] : ERROR_TEXTS) {
        if (code == error) return fail("{} (os error {})", text, code);
    }
    return fail("{}", error_text(error));
}

HttpExchange::HttpExchange() {
    auto reads = make_channel<Completion>();
    auto others = make_channel<Completion>();
    shared_->reads = reads.sender;
    shared_->others = others.sender;
    reads_ = std::move(reads.receiver);
    others_ = std::move(others.receiver);
}

void HttpExchange::on_status(HINTERNET, DWORD_PTR context, DWORD status, void* information,
                             DWORD size) {
    if (context == 0) return;
    const auto* const owner = reinterpret_cast<Context*>(context);
    if (status == WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING) {
        delete owner;
        return;
    }
    // The waiting thread may close the handle as soon as it is told.
    const Context shared = *owner;
    run_guarded("winhttp", [&] {
        if (status == WINHTTP_CALLBACK_STATUS_REQUEST_ERROR) {
            const Completion failed{static_cast<WINHTTP_ASYNC_RESULT*>(information)->dwError};
            shared->reads.send(failed);
            shared->others.send(failed);
        } else if (status != WINHTTP_CALLBACK_STATUS_READ_COMPLETE) {
            if (status != WINHTTP_CALLBACK_STATUS_HANDLE_CREATED) shared->others.send({});
        } else if (information == nullptr || information == shared->incoming.data()) {
            shared->reads.send({.size = size});
        } else {
            const auto* const frame = static_cast<WINHTTP_WEB_SOCKET_STATUS*>(information);
            shared->reads.send({.size = frame->dwBytesTransferred, .type = frame->eBufferType});
        }
    });
}

Result<HttpExchange::Completion> HttpExchange::await(DWORD error,
                                                     const Receiver<Completion>& completions,
                                                     Clock::time_point deadline) {
    if (error != ERROR_SUCCESS) return failure(error);
    const auto completion = completions.receive_until(deadline);
    if (!completion) return failure(ERROR_WINHTTP_TIMEOUT);
    if (completion->error != ERROR_SUCCESS) return failure(completion->error);
    return *completion;
}

Result<> HttpExchange::open(const HttpRequest& request, bool upgrade) {
    const auto url = to_wide(request.url.substr(0, request.url.find('#')));
    constexpr auto ASK = static_cast<DWORD>(-1);
    URL_COMPONENTSW parts{
        .dwStructSize = sizeof(parts), .dwHostNameLength = ASK, .dwUrlPathLength = ASK};
    if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) return failure(GetLastError());

    session_.reset(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, nullptr, nullptr,
                               WINHTTP_FLAG_ASYNC));
    if (!session_) return failure(GetLastError());
    constexpr DWORD COMPLETIONS =
        WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE | WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE |
        WINHTTP_CALLBACK_STATUS_READ_COMPLETE | WINHTTP_CALLBACK_STATUS_WRITE_COMPLETE |
        WINHTTP_CALLBACK_STATUS_SHUTDOWN_COMPLETE | WINHTTP_CALLBACK_STATUS_REQUEST_ERROR;
    WinHttpSetStatusCallback(session_.get(), on_status, COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES,
                             0);
    // So that WinHTTP's own threads also give up on a silent server.
    set_option(session_.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, to_timeout(request.limit));

    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    connection_.reset(WinHttpConnect(session_.get(), host.c_str(), parts.nPort, 0));
    if (!connection_) return failure(GetLastError());
    // It points into `url`, so it runs on to the end of the query.
    const wchar_t* const path = parts.dwUrlPathLength == 0 ? L"/" : parts.lpszUrlPath;
    handle_.reset(WinHttpOpenRequest(
        connection_.get(), request.body ? L"POST" : L"GET", path, nullptr, nullptr, nullptr,
        parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0));
    if (!handle_) return failure(GetLastError());

    context_ = reinterpret_cast<DWORD_PTR>(new Context(shared_));
    const bool ready =
        set_option(handle_.get(), WINHTTP_OPTION_CONTEXT_VALUE, context_) &&
        set_option(handle_.get(), WINHTTP_OPTION_DISABLE_FEATURE,
                   DWORD{WINHTTP_DISABLE_REDIRECTS}) &&
        (!upgrade ||
         WinHttpSetOption(handle_.get(), WINHTTP_OPTION_UPGRADE_TO_WEB_SOCKET, nullptr, 0));
    if (!ready) return failure(GetLastError());
    for (const auto& line : request.headers) {
        if (!WinHttpAddRequestHeaders(handle_.get(), to_wide(line).c_str(), ASK,
                                      WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
            return failure(GetLastError());
        }
    }
    return {};
}

Result<std::unique_ptr<HttpExchange>> HttpExchange::start(const HttpRequest& request, bool upgrade,
                                                          Clock::time_point deadline) {
    std::unique_ptr<HttpExchange> exchange(new HttpExchange);
    if (const auto opened = exchange->open(request, upgrade); !opened) return fail(opened.error());

    HINTERNET handle = exchange->handle_.get();
    auto& body = exchange->shared_->outgoing = request.body.value_or("");
    auto step =
        await(error_of(WinHttpSendRequest(handle, nullptr, 0, body.empty() ? nullptr : body.data(),
                                          body.size(), body.size(), exchange->context_)),
              exchange->others_, deadline);
    if (step)
        step =
            await(error_of(WinHttpReceiveResponse(handle, nullptr)), exchange->others_, deadline);
    if (!step) return fail(step.error());
    return exchange;
}

std::string HttpExchange::header(DWORD which) const {
    std::array<wchar_t, 8192> text;
    DWORD bytes = sizeof(text);
    if (!WinHttpQueryHeaders(handle_.get(), which, nullptr, text.data(), &bytes, nullptr))
        return {};
    return to_utf8(std::wstring_view(text.data(), bytes / sizeof(wchar_t)));
}

HttpStatus HttpExchange::status() const {
    return {parse_number<unsigned>(header(WINHTTP_QUERY_STATUS_CODE)).value_or(0),
            header(WINHTTP_QUERY_STATUS_TEXT)};
}

Result<std::string_view> HttpExchange::read(Clock::time_point deadline) {
    auto& buffer = shared_->incoming;
    const auto done =
        await(error_of(WinHttpReadData(handle_.get(), buffer.data(), buffer.size(), nullptr)),
              reads_, deadline);
    if (!done) return fail(done.error());
    return received(*done);
}

Result<> HttpExchange::complete_upgrade() {
    auto context = std::make_unique<Context>(shared_);
    Internet socket(
        WinHttpWebSocketCompleteUpgrade(handle_.get(), reinterpret_cast<DWORD_PTR>(context.get())));
    if (!socket) return failure(GetLastError());
    context_ = reinterpret_cast<DWORD_PTR>(context.release());
    handle_ = std::move(socket);
    return {};
}

Result<> HttpExchange::send_message(std::string text, Clock::time_point deadline) {
    if (!handle_) return failure(ERROR_WINHTTP_CONNECTION_ERROR);
    auto& bytes = shared_->outgoing = std::move(text);
    const auto done =
        await(WinHttpWebSocketSend(handle_.get(), WINHTTP_WEB_SOCKET_UTF8_MESSAGE_BUFFER_TYPE,
                                   bytes.data(), bytes.size()),
              others_, deadline);
    if (done) return {};
    handle_.reset();  // the send may still be reading `outgoing`, so there must be no other
    return fail(done.error());
}

void HttpExchange::send_close(Clock::time_point deadline) {
    std::ignore = await(
        WinHttpWebSocketShutdown(handle_.get(), WINHTTP_WEB_SOCKET_EMPTY_CLOSE_STATUS, nullptr, 0),
        others_, deadline);
}

void HttpExchange::begin_receive() {
    auto& buffer = shared_->incoming;
    const DWORD error = WinHttpWebSocketReceive(handle_.get(), buffer.data(), buffer.size(),
                                                &shared_->unread.size, &shared_->unread.type);
    if (error != ERROR_SUCCESS) shared_->reads.send({error});
}

std::optional<HttpExchange::Completion> HttpExchange::await_receive(
    Clock::time_point deadline) const {
    return reads_.receive_until(deadline);
}

std::string_view HttpExchange::received(const Completion& completion) const {
    return {shared_->incoming.data(), completion.size};
}

}  // namespace velka::os
