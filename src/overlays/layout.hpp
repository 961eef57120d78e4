#pragma once

#include <windows.h>

#include <cstddef>

#include "base/clock.hpp"

// Sizes and places of the toasts and the floating input, in pixels.
namespace velka::overlays {

inline constexpr int TOAST_HEIGHT = 94;       // with a body of one line
inline constexpr int TOAST_LINE_HEIGHT = 27;  // each further line of the body

// A toast takes one place in the stack, or more when its body has several lines.
int toast_places(int body_lines);
// For a toast whose longest line is `text_width` wide, below others that take `places_taken`.
RECT toast_rect(int text_width, int places_taken, SIZE screen, int body_lines = 1);
// It fades in, stays, and fades out towards the end of `duration`.
BYTE toast_alpha(Millis elapsed, Millis duration);

// From left to right: the label with the title, then the text box, which grows with its text.
struct InputLayout {
    static constexpr int MAX_ROWS = 8;

    int dpi = USER_DEFAULT_SCREEN_DPI;
    int title_length = 0;  // characters
    int text_width = 0;

    [[nodiscard]] int font_height() const { return scaled(20); }
    [[nodiscard]] int row_height() const { return scaled(24); }
    [[nodiscard]] int label_width() const { return scaled(22 * title_length) + scaled(12); }
    [[nodiscard]] int box_width() const;
    [[nodiscard]] SIZE window_size() const;
    // Within the window.
    [[nodiscard]] RECT edit_rect() const;
    // On the screen, below a window at `window`.
    [[nodiscard]] RECT list_rect(const RECT& window, std::size_t rows) const;

private:
    [[nodiscard]] int scaled(int pixels) const { return pixels * dpi / USER_DEFAULT_SCREEN_DPI; }
};

// Where a window goes that is wanted at `point`, so that it lies inside `work_area`.
POINT keep_inside(POINT point, SIZE size, const RECT& work_area);

inline int width_of(const RECT& rect) {
    return rect.right - rect.left;
}

inline int height_of(const RECT& rect) {
    return rect.bottom - rect.top;
}

}  // namespace velka::overlays
