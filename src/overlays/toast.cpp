#include "overlays/toast.hpp"

#include <algorithm>
#include <atomic>
#include <vector>

#include "base/log.hpp"
#include "base/scope_exit.hpp"
#include "base/text.hpp"
#include "base/thread.hpp"
#include "os/window.hpp"
#include "overlays/drawing.hpp"
#include "overlays/layout.hpp"

namespace velka::overlays {
namespace {

struct KindStyle {
    COLORREF color;
    Millis usual_duration;
};

// In the order of ToastKind.
constexpr KindStyle KIND_STYLES[] = {
    {RGB(0x21, 0x96, 0xF3), 3s},
    {RGB(0x4C, 0xAF, 0x50), 3s},
    {RGB(0xFF, 0xA5, 0x00), 5s},
    {RGB(0xFF, 0x44, 0x44), 10s},
};

constexpr auto FONT_FACE = "Microsoft YaHei";
constexpr COLORREF TEXT_COLOR = RGB(0xFF, 0xFF, 0xFF);
constexpr int MARGIN = 15;
constexpr Millis ANIMATION_STEP = 16ms;

std::atomic<int> OPEN_TOASTS = 0;

const KindStyle& style_of(ToastKind kind) {
    return KIND_STYLES[static_cast<int>(kind)];
}

struct Toast {
    std::string title;
    std::vector<std::string_view> body;  // a line each
    Font title_font;
    Font body_font;
    COLORREF color;
};

// A line too long for the widest toast keeps its start, which names what it is about.
constexpr UINT LINE_FORMAT = DT_CENTER | DT_END_ELLIPSIS;
constexpr int TITLE_TOP = MARGIN;
constexpr int TITLE_HEIGHT = 29;
constexpr int BODY_TOP = 52;

void paint(HWND window, const Toast& toast) {
    const Painter painter(window);
    painter.fill(painter.client(), toast.color);
    const LONG right = painter.client().right - MARGIN;
    painter.text(toast.title, {MARGIN, TITLE_TOP, right, TITLE_TOP + TITLE_HEIGHT},
                 toast.title_font, TEXT_COLOR, LINE_FORMAT);
    for (int top = BODY_TOP; const auto line : toast.body) {
        painter.text(line, {MARGIN, top, right, top + TOAST_LINE_HEIGHT}, toast.body_font,
                     TEXT_COLOR, LINE_FORMAT);
        top += TOAST_LINE_HEIGHT;
    }
}

Result<os::Window> create_window(const Toast& toast, std::string_view text, int places_taken) {
    LONG text_width = measure_text(toast.title, toast.title_font).cx;
    for (const auto line : toast.body)
        text_width = std::max(text_width, measure_text(line, toast.body_font).cx);
    const auto body_lines = static_cast<int>(toast.body.size());
    const RECT rect =
        toast_rect(text_width, places_taken,
                   {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}, body_lines);
    return os::Window::create(
        {.class_name = "VelkaToast",
         .class_style = CS_HREDRAW | CS_VREDRAW,
         .title = std::string(text),
         .style = WS_POPUP | WS_DISABLED,  // so it never inherits a closing window's foreground
         // Clicks go through it, or it would take those of a running action.
         .extended_style = WS_EX_TRANSPARENT | WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW |
                           WS_EX_TOPMOST,
         .x = rect.left,
         .y = rect.top,
         .width = width_of(rect),
         .height = height_of(rect)},
        [&toast](HWND window, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (message == WM_ERASEBKGND) return 1;
            if (message != WM_PAINT) return std::nullopt;
            paint(window, toast);
            return 0;
        });
}

void animate(HWND window, Millis duration) {
    BYTE shown_alpha = 0;
    SetLayeredWindowAttributes(window, 0, shown_alpha, LWA_ALPHA);
    ShowWindow(window, SW_SHOWNOACTIVATE);
    UpdateWindow(window);

    const auto start = Clock::now();
    while (os::pump_messages()) {
        const auto elapsed = std::chrono::floor<Millis>(Clock::now() - start);
        if (elapsed >= duration) return;
        const BYTE alpha = toast_alpha(elapsed, duration);
        if (std::exchange(shown_alpha, alpha) != alpha) {
            SetLayeredWindowAttributes(window, 0, alpha, LWA_ALPHA);
        }
        sleep_for(ANIMATION_STEP);
    }
}

Result<> run_toast(const std::string& title, const std::string& body, ToastKind kind,
                   Millis duration) {
    const Toast toast{
        .title = title,
        .body = split(body, "\n"),
        .title_font = make_font(FONT_FACE, -22, FW_BOLD),
        .body_font = make_font(FONT_FACE, -20, FW_NORMAL),
        .color = style_of(kind).color,
    };
    if (!toast.title_font || !toast.body_font) return fail("CreateFontW 失败");

    const int places = toast_places(static_cast<int>(toast.body.size()));
    const ScopeExit leave_stack([places] { OPEN_TOASTS -= places; });
    const auto window = create_window(toast, title + '\n' + body, OPEN_TOASTS.fetch_add(places));
    if (!window) return fail("CreateWindowExW: {}", window.error().detail);
    animate(window->handle(), duration);
    return {};
}

}  // namespace

void show_toast(std::string title, std::string body, ToastKind kind, Millis duration) {
    std::ignore = start_detached(
        "velka-toast", [title = std::move(title), body = std::move(body), kind, duration] {
            const auto shown = run_toast(title, body, kind, duration);
            if (!shown) print_error("[toast] 失败: {}", shown.error());
        });
}

void show_toast(std::string title, std::string body, ToastKind kind) {
    show_toast(std::move(title), std::move(body), kind, style_of(kind).usual_duration);
}

}  // namespace velka::overlays
