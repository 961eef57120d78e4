/*
 * Draws fills, frames and single lines of text through GDI, and measures text without needing a
 * window. A Painter spans one paint: its constructor begins it, the drawing calls share its device
 * context, and its destructor ends it. Brushes live for one call, while fonts stay with the
 * caller.
 */
#include "overlays/drawing.hpp"

#include <algorithm>

#include "base/text.hpp"

namespace velka::overlays {
namespace {

constexpr double MIN_OPACITY = 0.1;

}  // namespace

Font make_font(std::string_view face, int height, int weight) {
    return Font(CreateFontW(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                            OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                            DEFAULT_PITCH, to_wide(face).c_str()));
}

SIZE measure_text(std::string_view text, const Font& font) {
    const os::Owned<HDC, DeleteDC> context(CreateCompatibleDC(nullptr));
    if (!context) return {};
    SelectObject(context.get(), font.get());
    const auto wide = to_wide(text);
    SIZE extent{};
    GetTextExtentPoint32W(context.get(), wide.c_str(), static_cast<int>(wide.size()), &extent);
    return extent;
}

Painter::Painter(HWND window) : window_(window) {
    BeginPaint(window_, &paint_);
    GetClientRect(window_, &client_);
    SetBkMode(paint_.hdc, TRANSPARENT);
}

Painter::~Painter() {
    EndPaint(window_, &paint_);
}

void Painter::fill(const RECT& area, COLORREF color) const {
    const os::GdiObject<HBRUSH> brush(CreateSolidBrush(color));
    FillRect(paint_.hdc, &area, brush.get());
}

void Painter::frame(const RECT& area, COLORREF color) const {
    const os::GdiObject<HBRUSH> brush(CreateSolidBrush(color));
    FrameRect(paint_.hdc, &area, brush.get());
}

void Painter::text(std::string_view text, RECT area, const Font& font, COLORREF color,
                   UINT align) const {
    // The old font goes back at the end, because the caller's font should not be deleted while a
    // device context still has it selected.
    auto* const previous = SelectObject(paint_.hdc, font.get());
    SetTextColor(paint_.hdc, color);
    DrawTextW(paint_.hdc, to_wide(text).c_str(), -1, &area,
              align | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
    SelectObject(paint_.hdc, previous);
}

void set_window_alpha(HWND window, double opacity) {
    if (!IsWindow(window)) return;
    // Alpha takes effect only on a layered window, so the style comes first; the other extended
    // styles are kept.
    SetWindowLongPtrW(window, GWL_EXSTYLE, GetWindowLongPtrW(window, GWL_EXSTYLE) | WS_EX_LAYERED);
    // The cast drops the fraction: an opacity of 0 is raised to 0.1 and gives 25, and 1 gives 255.
    const auto alpha = static_cast<BYTE>(std::clamp(opacity, MIN_OPACITY, 1.0) * 255);
    SetLayeredWindowAttributes(window, 0, alpha, LWA_ALPHA);
}

}  // namespace velka::overlays
