#include "shell/page_window.hpp"

#include <dwmapi.h>

#include <algorithm>

#include "base/json.hpp"
#include "os/tray.hpp"
#include "os/window_control.hpp"
#include "os/window_info.hpp"
#include "state/button_edges.hpp"

namespace velka::shell {
namespace {

constexpr auto REFOCUS_PAUSE = 30ms;
constexpr UINT_PTR TIMER_ID = 1;
constexpr UINT QUIETLY = SWP_NOZORDER | SWP_NOACTIVATE;

LONG to_physical(HWND window, LONG logical) {
    return MulDiv(logical, static_cast<int>(GetDpiForWindow(window)), USER_DEFAULT_SCREEN_DPI);
}

SIZE to_physical(HWND window, SIZE logical) {
    return {to_physical(window, logical.cx), to_physical(window, logical.cy)};
}

SIZE outer_size_for(HWND window, SIZE inner) {
    RECT frame{0, 0, inner.cx, inner.cy};
    AdjustWindowRectExForDpi(&frame, GetWindowLongW(window, GWL_STYLE), FALSE,
                             GetWindowLongW(window, GWL_EXSTYLE), GetDpiForWindow(window));
    return {frame.right - frame.left, frame.bottom - frame.top};
}

// A window that is larger than the work area keeps its title bar within reach.
void centre(HWND window, SIZE outer) {
    RECT area{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    SetWindowPos(window, nullptr, std::max(area.left, (area.left + area.right - outer.cx) / 2),
                 std::max(area.top, (area.top + area.bottom - outer.cy) / 2), outer.cx, outer.cy,
                 QUIETLY);
}

// Blurring an empty region makes the compositor honour alpha, and a black background has none.
void make_transparent(HWND window) {
    const os::GdiObject<HRGN> nothing(CreateRectRgn(0, 0, -1, -1));
    const DWM_BLURBEHIND blur{
        .dwFlags = DWM_BB_ENABLE | DWM_BB_BLURREGION, .fEnable = TRUE, .hRgnBlur = nothing.get()};
    DwmEnableBlurBehindWindow(window, &blur);
}

os::WindowOptions frame_options(const WindowSpec& spec) {
    if (spec.bubble) {
        return {.class_name = "VelkaBubble",
                .background = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)),
                .title = std::string(spec.title),
                .extended_style = WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE};
    }
    return {.class_name = PageWindow::WINDOW_CLASS,
            .background = GetSysColorBrush(COLOR_WINDOW),
            .icon = os::load_program_icon().value_or(nullptr),
            .title = std::string(spec.title),
            .style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
            .extended_style = WS_EX_TOPMOST,
            // The operator moves and sizes it by its frame. This thread's loops still dispatch
            // what is posted or sent to it meanwhile; only its own windows' input waits.
            .system_loops = true};
}

Result<> checked(BOOL succeeded) {
    if (succeeded == FALSE) return fail(ErrorKind::Win32, "{}", os::error_text());
    return {};
}

}  // namespace

PageWindow::PageWindow(const WindowSpec& spec, UiQueue& ui, Events events)
    : spec_(spec), ui_(ui), events_(std::move(events)) {}

Result<> PageWindow::build() {
    const auto frame = create_frame();
    return frame ? create_view() : frame;
}

Result<> PageWindow::create_frame() {
    auto window = os::Window::create(frame_options(spec_),
                                     std::bind_front(&PageWindow::on_window_message, this));
    if (!window) return fail(window.error());
    window_ = std::move(*window);
    centre(handle(), outer_size_for(handle(), to_physical(handle(), spec_.size)));
    if (spec_.bubble) make_transparent(handle());
    return {};
}

Result<> PageWindow::create_view() {
    const auto on_message = [this](std::string text) {
        queue([text = std::move(text)](PageWindow& self) { self.events_.on_message(self, text); });
    };
    const auto on_failure = [this](const CommonError& error) {
        queue([error](PageWindow& self) { self.events_.on_build_failure(self, error); });
    };
    auto view =
        WebView::create(handle(), {std::string(spec_.page), spec_.bubble, on_message, on_failure});
    if (!view) return fail(view.error());
    view_ = std::move(*view);
    return {};
}

void PageWindow::queue(std::function<void(PageWindow&)> task) {
    ui_.post([weak = weak_from_this(), task = std::move(task)] {
        if (const auto window = weak.lock()) task(*window);
    });
}

namespace {

// The button that the frame's messages call left, whichever physical one it is.
state::MouseButton primary_button() {
    return GetSystemMetrics(SM_SWAPBUTTON) != 0 ? state::MouseButton::Right
                                                : state::MouseButton::Left;
}

}  // namespace

// The default procedure waits for the release of a press on the close, minimise or maximise box, or
// of a right press on the caption, in a loop that takes nothing but the mouse. Where the release
// went to another window, as it does while this thread is busy, that loop would hold every page. So
// the frame takes these presses itself, and acts when the release that reaches the same place is
// the one of that press, as the hooks saw the edges: a release alone over the box, of a press
// elsewhere, is no click on it, however late this thread takes either.
std::optional<LRESULT> PageWindow::on_frame_button(HWND window, UINT message, WPARAM wparam,
                                                   LPARAM lparam) {
    const bool box = wparam == HTCLOSE || wparam == HTMINBUTTON || wparam == HTMAXBUTTON;
    const bool caption = wparam == HTCAPTION || wparam == HTSYSMENU;
    switch (message) {
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
        if (!box) return std::nullopt;
        pressed_frame_button_ = {wparam, static_cast<DWORD>(GetMessageTime())};
        return 0;
    case WM_NCLBUTTONUP: {
        const auto pressed = std::exchange(pressed_frame_button_, {});
        if (!box) return std::nullopt;
        const auto released_next = state::BUTTON_EDGES.released_next(
            primary_button(), pressed.time, static_cast<DWORD>(GetMessageTime()));
        if (pressed.place != wparam || !released_next.value_or(true)) return 0;
        const WPARAM command = wparam == HTCLOSE       ? SC_CLOSE
                               : wparam == HTMINBUTTON ? SC_MINIMIZE
                               : IsZoomed(window)      ? SC_RESTORE
                                                       : SC_MAXIMIZE;
        PostMessageW(window, WM_SYSCOMMAND, command, lparam);
        return 0;
    }
    case WM_NCRBUTTONDOWN:
    case WM_NCRBUTTONDBLCLK:
        return caption ? std::optional<LRESULT>(0) : std::nullopt;
    case WM_NCRBUTTONUP:
        if (!caption) return std::nullopt;
        SendMessageW(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window), lparam);
        return 0;
    default:
        return std::nullopt;
    }
}

std::optional<LRESULT> PageWindow::on_window_message(HWND window, UINT message, WPARAM wparam,
                                                     LPARAM lparam) {
    if (message >= WM_NCMOUSEMOVE && message <= WM_NCMBUTTONDBLCLK) {
        return on_frame_button(window, message, wparam, lparam);
    }
    switch (message) {
    case WM_CLOSE:
        queue(events_.on_close_request);
        return 0;
    case WM_SIZE:
        if (wparam != SIZE_MINIMIZED) view_.fit_to_parent();
        return 0;
    case WM_MOVE:
        view_.notify_parent_moved();
        return 0;
    case WM_SETFOCUS:
        view_.take_focus();
        return 0;
    case WM_TIMER:
        if (tick_) tick_();
        return 0;
    case WM_ACTIVATE:
        emit("window.focus-changed", LOWORD(wparam) != WA_INACTIVE);
        return std::nullopt;
    case WM_GETMINMAXINFO: {
        const auto least = outer_size_for(window, to_physical(window, spec_.minimum_size));
        reinterpret_cast<MINMAXINFO*>(lparam)->ptMinTrackSize = {least.cx, least.cy};
        return 0;
    }
    case WM_DPICHANGED: {
        const auto& [left, top, right, bottom] = *reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(window, nullptr, left, top, right - left, bottom - top, QUIETLY);
        return 0;
    }
    default:
        return std::nullopt;
    }
}

bool PageWindow::visible() const {
    return IsWindowVisible(handle()) != FALSE;
}

RECT PageWindow::outer_rect() const {
    return os::window_rect(handle()).value_or(RECT{});
}

SIZE PageWindow::inner_size() const {
    RECT client{};
    GetClientRect(handle(), &client);
    return {client.right, client.bottom};
}

void PageWindow::show() const {
    ShowWindow(handle(), spec_.bubble ? SW_SHOWNOACTIVATE : SW_SHOW);
}

void PageWindow::show_without_focus() const {
    ShowWindow(handle(), SW_SHOWNOACTIVATE);
}

void PageWindow::hide() const {
    ShowWindow(handle(), SW_HIDE);
}

void PageWindow::unminimise() const {
    if (IsIconic(handle()) != FALSE) ShowWindow(handle(), SW_RESTORE);
}

// As an input box does, by the tagged Alt tap alone: joined to the input of the window in front,
// this thread would wait for that window's as the focus moves, however long that is busy. Taken
// twice, as a page just shown may lose the foreground to the window that it came over.
void PageWindow::focus() const {
    const auto take = [window = handle()] {
        if (GetForegroundWindow() != window) os::set_foreground_after_alt(window);
    };
    take();
    sleep_for(REFOCUS_PAUSE);
    take();
}

void PageWindow::request_close() const {
    SendMessageW(handle(), WM_CLOSE, 0, 0);
}

Result<> PageWindow::set_always_on_top(bool on) const {
    return checked(SetWindowPos(handle(), on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                                SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
}

void PageWindow::set_position(POINT position) const {
    SetWindowPos(handle(), nullptr, position.x, position.y, 0, 0, SWP_NOSIZE | QUIETLY);
}

Result<> PageWindow::set_inner_size(SIZE size) const {
    const auto outer = outer_size_for(handle(), size);
    return checked(SetWindowPos(handle(), nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | QUIETLY));
}

Result<> PageWindow::set_logical_height(int height) const {
    return set_inner_size({inner_size().cx, to_physical(handle(), height)});
}

void PageWindow::start_timer(Millis interval, std::function<void()> tick) {
    tick_ = std::move(tick);
    SetTimer(handle(), TIMER_ID, static_cast<UINT>(interval.count()), nullptr);
}

void PageWindow::stop_timer() const {
    KillTimer(handle(), TIMER_ID);
}

void PageWindow::send(const Json& message) const {
    view_.post_json(compact_json(message));
}

void PageWindow::emit(std::string_view event, const Json& payload) const {
    send({{"event", event}, {"payload", payload}});
}

void PageWindows::add(std::shared_ptr<PageWindow> window) {
    const auto label = window->label();
    windows_.lock()->emplace(label, std::move(window));
}

bool PageWindows::remove(std::string_view label) {
    const auto removed = windows_.lock()->extract(label);  // destroyed outside the lock
    return !removed.empty();
}

bool PageWindows::contains(std::string_view label) const {
    return windows_.lock()->contains(label);
}

std::shared_ptr<PageWindow> PageWindows::find(std::string_view label) const {
    const auto windows = windows_.lock();
    const auto entry = windows->find(label);
    return entry == windows->end() ? nullptr : entry->second;
}

void PageWindows::emit(std::string_view event, const Json& payload) const {
    for (const auto& [label, window] : windows_.get()) window->emit(event, payload);
}

}  // namespace velka::shell
