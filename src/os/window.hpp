#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "os/handle.hpp"

namespace velka::os {

struct WindowOptions {
    std::string class_name;  // registered on first use, with the next three
    UINT class_style = 0;
    HBRUSH background = nullptr;
    HICON icon = nullptr;
    std::string title;
    DWORD style = WS_POPUP;
    DWORD extended_style = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    HWND parent = nullptr;
};

// A window of our own, destroyed with this object, on the thread that made it.
class Window {
public:
    // Answers a message, or nothing to leave it to DefWindowProc. It may drop its own Window.
    using Procedure = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

    static Result<Window> create(const WindowOptions& options, Procedure procedure);

    Window() = default;
    Window(Window&&) noexcept = default;
    Window& operator=(Window&& other) noexcept;
    ~Window();

    // Null once the window is destroyed, by whomever.
    [[nodiscard]] HWND handle() const;

private:
    struct State;
    static LRESULT CALLBACK dispatch(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

    std::shared_ptr<State> state_;
};

// Waits for the answer, such as IDYES.
int message_box(std::string_view title, std::string_view text, UINT style);

// Dispatches this thread's messages until WM_QUIT, and gives its exit code.
int run_message_loop();
// Dispatches those that are waiting. False when WM_QUIT was among them.
bool pump_messages();

}  // namespace velka::os
