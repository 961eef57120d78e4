#pragma once

#include <string_view>

#include "os/handle.hpp"

// The little GDI that toasts and input boxes draw with.
namespace velka::overlays {

using Font = os::GdiObject<HFONT>;

// `height` is as GDI has it: of a character when negative, else of a line. Null on failure.
Font make_font(std::string_view face, int height, int weight);
// In pixels; 0 when it cannot be measured.
SIZE measure_text(std::string_view text, const Font& font);

// Answers one WM_PAINT of a window.
class Painter {
public:
    explicit Painter(HWND window);
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;
    ~Painter();

    [[nodiscard]] const RECT& client() const { return client_; }

    void fill(const RECT& area, COLORREF color) const;
    // One pixel wide, just inside `area`.
    void frame(const RECT& area, COLORREF color) const;
    // One line, centred vertically and clipped to `area`. `align` is DT_LEFT or DT_CENTER.
    void text(std::string_view text, RECT area, const Font& font, COLORREF color, UINT align) const;

private:
    HWND window_;
    PAINTSTRUCT paint_{};
    RECT client_{};
};

// Makes the window translucent; `opacity` is kept between 0.1 and 1.
void set_window_alpha(HWND window, double opacity);

}  // namespace velka::overlays
