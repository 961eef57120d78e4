/*
 * Flashes a filled circle in a topmost window on a detached thread. The thread shows the window
 * without activating it, then computes a frame from the elapsed time, repaints, handles messages
 * and pauses, until the duration is over. The paint handler reads the frame that the loop writes;
 * both run on this thread, so no lock is needed.
 */
#include "shell/marker.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/thread.hpp"
#include "os/window.hpp"

namespace velka::shell {
namespace {

constexpr auto FRAME_PAUSE = 10ms;
constexpr float GROWING_SHARE = 0.2F;
constexpr float OPACITY_LEAD = 1.4F;  // opaque well before it has its full size
constexpr COLORREF TRANSPARENT_COLOUR = RGB(0, 0, 0);

void paint_marker(HWND window, int side, COLORREF colour, float scale) {
    PAINTSTRUCT paint{};
    HDC canvas = BeginPaint(window, &paint);
    // Black is the colour key, so all but the circle vanishes. This also wipes the previous
    // circle, which may have been larger.
    PatBlt(canvas, 0, 0, side, side, BLACKNESS);
    const os::GdiObject<HBRUSH> brush(CreateSolidBrush(colour));
    HGDIOBJ previous = SelectObject(canvas, brush.get());
    const int centre = side / 2;
    const int radius = std::max(static_cast<int>(static_cast<float>(centre) * scale), 1);
    Ellipse(canvas, centre - radius, centre - radius, centre + radius, centre + radius);
    // A brush must not be deleted while it is selected, so the old one goes back before the
    // destructor runs.
    SelectObject(canvas, previous);
    EndPaint(window, &paint);
}

void marker_thread_main(const MarkerRequest& request) {
    // A size of 20 gives a side of 22 and a largest radius of 11; zero or negative sizes still
    // give a side of 4.
    const int side = std::clamp(request.size, 2, SHRT_MAX) + 2;
    MarkerFrame frame{};
    const auto window = os::Window::create(
        {.class_name = "VelkaMarkerClass",
         .class_style = CS_HREDRAW | CS_VREDRAW,
         .title = "VelkaMarker",
         .extended_style = WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOPMOST,
         .x = request.point.x - side / 2,
         .y = request.point.y - side / 2,
         .width = side,
         .height = side},
        [&](HWND self, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
            // Claims the background as erased, which avoids flicker, since painting fills the
            // whole square anyway.
            if (message == WM_ERASEBKGND) return 1;
            if (message != WM_PAINT) return std::nullopt;
            paint_marker(self, side, request.colour, frame.scale);
            return 0;
        });
    if (!window) return;

    const auto draw = [&] {
        SetLayeredWindowAttributes(window->handle(), TRANSPARENT_COLOUR, frame.alpha,
                                   LWA_COLORKEY | LWA_ALPHA);
        InvalidateRect(window->handle(), nullptr, FALSE);
        // Invalidating only marks the window; the paint message is dispatched here.
        os::pump_messages();
    };
    // The first frame has alpha 0, so the window is still invisible when it is shown.
    draw();
    ShowWindow(window->handle(), SW_SHOWNOACTIVATE);
    const auto start = Clock::now();
    for (Millis elapsed{}; elapsed < request.duration;
         elapsed = std::chrono::duration_cast<Millis>(Clock::now() - start)) {
        frame = marker_frame(elapsed, request.duration);
        draw();
        sleep_for(FRAME_PAUSE);
    }
}

}  // namespace

MarkerFrame marker_frame(Millis elapsed, Millis duration) {
    constexpr float QUARTER_TURN = std::numbers::pi_v<float> / 2;
    // The lower bound of 1 ms avoids a division by zero, and a late frame counts as the end.
    const float time =
        std::min(std::chrono::duration<float>(elapsed) / std::max(duration, 1ms), 1.0F);
    // Both curves reach 1 at the switch, so there is no jump. Of 1000 ms, 100 ms gives 0.71 on the
    // way up, 200 ms gives 1 and 600 ms gives 0.71 on the way down.
    const float scale = time < GROWING_SHARE
                            ? std::sin(time / GROWING_SHARE * QUARTER_TURN)
                            : std::cos((time - GROWING_SHARE) / (1 - GROWING_SHARE) * QUARTER_TURN);
    // A scale of 0.5 gives alpha 178. Without the clamp, full scale would give 357, too much for a
    // byte.
    return {scale, static_cast<BYTE>(std::clamp(scale * OPACITY_LEAD, 0.0F, 1.0F) * 255)};
}

void show_marker(const MarkerRequest& request) {
    // The request is copied, as the caller's may be gone before the thread reads it.
    std::ignore = start_detached("velka-marker", [request] { marker_thread_main(request); });
}

}  // namespace velka::shell
