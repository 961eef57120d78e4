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
    // Whether the default procedure may run its move, size and menu loops for the window. Each
    // holds the window's thread until a release, a key or a menu's end, so only a frame that the
    // operator moves and sizes, on a thread that holds no other work, has them.
    bool system_loops = false;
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

    // The hook of guard_windows_made_here, which knows a Window by its procedure.
    static LRESULT CALLBACK guard_new_window(int code, WPARAM wparam, LPARAM lparam);

private:
    struct State;
    static LRESULT CALLBACK dispatch(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

    std::shared_ptr<State> state_;
};

// The answer that keeps a message from the default procedure's move, size and menu loops: to every
// system command but closing, to presses in the non-client area and to a request for a context
// menu. Nothing for any other message. A Window answers these unless `system_loops` is set.
std::optional<LRESULT> answer_without_system_loop(UINT message, WPARAM wparam);
// Gives a window of a system class on this thread, such as an edit control, the same answers, ahead
// of its own procedure.
void keep_out_of_system_loops(HWND window);

using WindowHook = Owned<HHOOK, UnhookWindowsHookEx>;
// Until the hook is dropped, every window made on this thread, of whatever class and by whoever
// makes it (the input method's composition and candidate windows among them), gets the answers of
// keep_out_of_system_loops as it is made. A Window keeps its own, which `system_loops` may allow.
[[nodiscard]] Result<WindowHook> guard_windows_made_here();

// Waits for the answer, such as IDYES.
int message_box(std::string_view title, std::string_view text, UINT style);

// Dispatches this thread's messages until WM_QUIT, and gives its exit code.
int run_message_loop();
// Dispatches those that are waiting. False when WM_QUIT was among them.
bool pump_messages();

}  // namespace velka::os
