#include "os/window.hpp"

#include <mutex>

#include "base/signal.hpp"
#include "base/text.hpp"
#include "base/thread.hpp"

namespace velka::os {

namespace {

constexpr auto PLAIN_PROCEDURE = L"VelkaPlainProcedure";

LRESULT CALLBACK without_system_loops(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (const auto answer = answer_without_system_loop(message, wparam)) return *answer;
    auto* const plain = reinterpret_cast<WNDPROC>(GetPropW(window, PLAIN_PROCEDURE));
    if (message == WM_NCDESTROY) {
        const auto own = reinterpret_cast<LONG_PTR>(without_system_loops);
        if (GetWindowLongPtrW(window, GWLP_WNDPROC) == own) {
            SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(plain));
        }
        RemovePropW(window, PLAIN_PROCEDURE);
    }
    return plain ? CallWindowProcW(plain, window, message, wparam, lparam)
                 : DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

void keep_out_of_system_loops(HWND window) {
    if (!window || GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId()) return;
    const auto procedure = reinterpret_cast<LONG_PTR>(without_system_loops);
    const LONG_PTR plain = GetWindowLongPtrW(window, GWLP_WNDPROC);
    if (plain == procedure || !SetPropW(window, PLAIN_PROCEDURE, reinterpret_cast<HANDLE>(plain))) {
        return;
    }
    SetWindowLongPtrW(window, GWLP_WNDPROC, procedure);
}

LRESULT CALLBACK Window::guard_new_window(int code, WPARAM wparam, LPARAM lparam) {
    if (code == HCBT_CREATEWND) {
        HWND window = reinterpret_cast<HWND>(wparam);
        const auto dispatcher = reinterpret_cast<LONG_PTR>(dispatch);
        if (GetWindowLongPtrW(window, GWLP_WNDPROC) != dispatcher) keep_out_of_system_loops(window);
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

Result<WindowHook> guard_windows_made_here() {
    WindowHook hook(
        SetWindowsHookExW(WH_CBT, Window::guard_new_window, nullptr, GetCurrentThreadId()));
    if (!hook) return fail(ErrorKind::Win32, "{}", error_text());
    return hook;
}

struct Window::State : std::enable_shared_from_this<State> {
    Procedure procedure;
    bool system_loops = false;
    HWND handle = nullptr;
};

Result<Window> Window::create(const WindowOptions& options, Procedure procedure) {
    const auto class_name = to_wide(options.class_name);
    const WNDCLASSW window_class{.style = options.class_style,
                                 .lpfnWndProc = dispatch,
                                 .hInstance = GetModuleHandleW(nullptr),
                                 .hIcon = options.icon,
                                 .hCursor = LoadCursorW(nullptr, IDC_ARROW),
                                 .hbrBackground = options.background,
                                 .lpszClassName = class_name.c_str()};
    {
        // Under Wine a class that another thread is still registering is already there for
        // RegisterClassW, but not yet for CreateWindowExW.
        static constinit Signal::Mutex registering;
        const std::lock_guard registered(registering);
        if (RegisterClassW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
            return fail(ErrorKind::Win32, "{}", error_text());
        }
    }

    Window window;
    window.state_ = std::make_shared<State>();
    window.state_->procedure = std::move(procedure);
    window.state_->system_loops = options.system_loops;
    if (CreateWindowExW(options.extended_style, class_name.c_str(), to_wide(options.title).c_str(),
                        options.style, options.x, options.y, options.width, options.height,
                        options.parent, nullptr, window_class.hInstance,
                        window.state_.get()) == nullptr) {
        return fail(ErrorKind::Win32, "{}", error_text());
    }
    return window;
}

Window& Window::operator=(Window&& other) noexcept {
    const Window previous(std::move(*this));
    state_ = std::move(other.state_);
    return *this;
}

Window::~Window() {
    HWND window = handle();
    if (window == nullptr) return;
    // The procedure's owner is being destroyed too, so it hears nothing more.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
}

HWND Window::handle() const {
    return state_ ? state_->handle : nullptr;
}

LRESULT Window::dispatch(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* state = static_cast<State*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        state->handle = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
    }
    std::optional<LRESULT> answer;
    if (auto* state = reinterpret_cast<State*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
        const auto keep_alive = state->shared_from_this();
        if (message == WM_NCDESTROY) state->handle = nullptr;
        if (state->procedure) {
            run_guarded("window",
                        [&] { answer = state->procedure(window, message, wparam, lparam); });
        }
        if (!answer && !state->system_loops) answer = answer_without_system_loop(message, wparam);
    }
    return answer ? *answer : DefWindowProcW(window, message, wparam, lparam);
}

std::optional<LRESULT> answer_without_system_loop(UINT message, WPARAM wparam) {
    // What the taskbar sends for a window's system menu; the headers do not name it.
    constexpr UINT POPUP_SYSTEM_MENU = 0x0313;
    switch (message) {
    case WM_SYSCOMMAND:
        // Closing sends WM_CLOSE and enters no loop; moving, sizing, the menus and the scroll
        // bars' tracking all do.
        if ((wparam & 0xFFF0) == SC_CLOSE) return std::nullopt;
        return 0;
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONUP:
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDOWN:
    case WM_NCRBUTTONUP:
    case WM_NCRBUTTONDBLCLK:
    case WM_NCMBUTTONDOWN:
    case WM_NCMBUTTONUP:
    case WM_NCMBUTTONDBLCLK:
    case WM_CONTEXTMENU:
    case POPUP_SYSTEM_MENU:
        return 0;
    case WM_NCXBUTTONDOWN:
    case WM_NCXBUTTONUP:
    case WM_NCXBUTTONDBLCLK:
        return TRUE;
    default:
        return std::nullopt;
    }
}

int message_box(std::string_view title, std::string_view text, UINT style) {
    return MessageBoxW(nullptr, to_wide(text).c_str(), to_wide(title).c_str(), style);
}

int run_message_loop() {
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

bool pump_messages() {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) return false;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return true;
}

}  // namespace velka::os
