#pragma once

#include <windows.h>

#include <winhttp.h>

#include <array>

#include "base/channel.hpp"
#include "os/handle.hpp"
#include "os/http.hpp"

namespace velka::os {

// One request on asynchronous WinHTTP, whose synchronous calls cannot be given a deadline. Dropping
// it cancels what is under way. Only http.cpp uses it.
class HttpExchange {
public:
    struct Completion {
        DWORD error = ERROR_SUCCESS;
        DWORD size = 0;
        WINHTTP_WEB_SOCKET_BUFFER_TYPE type{};
    };

    // Sends the request, and waits for the head of the answer.
    static Result<std::unique_ptr<HttpExchange>> start(const HttpRequest& request, bool upgrade,
                                                       Clock::time_point deadline);

    [[nodiscard]] HttpStatus status() const;
    [[nodiscard]] std::string header(DWORD which) const;
    // The next piece of the body; empty at its end.
    Result<std::string_view> read(Clock::time_point deadline);

    // After the status 101: makes this a WebSocket, for the calls below.
    Result<> complete_upgrade();
    Result<> send_message(std::string text, Clock::time_point deadline);
    void send_close(Clock::time_point deadline);
    void begin_receive();
    std::optional<Completion> await_receive(Clock::time_point deadline) const;
    [[nodiscard]] std::string_view received(const Completion& completion) const;

    static Failure failure(DWORD error);

private:
    using Internet = Owned<HINTERNET, WinHttpCloseHandle>;

    // WinHTTP may use these until it says that a handle has closed, which can be after we are gone.
    struct Shared {
        Sender<Completion> reads;
        Sender<Completion> others;
        std::array<char, 16 * 1024> incoming;
        std::string outgoing;
        Completion unread;  // a receive wants somewhere to write, though it answers by callback
    };
    using Context = std::shared_ptr<Shared>;

    HttpExchange();
    Result<> open(const HttpRequest& request, bool upgrade);
    static void CALLBACK on_status(HINTERNET, DWORD_PTR context, DWORD status, void* information,
                                   DWORD size);
    // `error` is how the call that began the operation ended.
    static Result<Completion> await(DWORD error, const Receiver<Completion>& completions,
                                    Clock::time_point deadline);

    Context shared_ = std::make_shared<Shared>();
    Receiver<Completion> reads_;
    Receiver<Completion> others_;
    Internet session_;
    Internet connection_;
    Internet handle_;  // the request, and later the WebSocket
    DWORD_PTR context_ = 0;
};

}  // namespace velka::os
