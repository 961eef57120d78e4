#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/window.hpp"
#include "overlays/drawing.hpp"
#include "overlays/layout.hpp"

namespace velka::overlays {

// Posted to the list's owner with the row in wparam.
inline constexpr UINT ROW_CLICKED_MESSAGE = WM_USER + 100;
inline constexpr UINT ROW_RIGHT_CLICKED_MESSAGE = WM_USER + 101;

inline constexpr COLORREF FRAME_COLOR = RGB(0x80, 0x80, 0x80);
inline constexpr COLORREF INPUT_TEXT_COLOR = RGB(0, 0, 0);

// The rows below a floating input. Its window never takes the focus and exists only while shown.
class CandidateList {
public:
    // The layout and the font are the owner's, which keeps them current.
    CandidateList(const InputLayout& layout, const Font& font) : layout_(layout), font_(font) {}

    [[nodiscard]] const std::vector<std::string>& rows() const { return rows_; }
    // The row that Enter chooses. Hovering moves only the highlight.
    [[nodiscard]] std::size_t selection() const { return selection_; }
    [[nodiscard]] bool visible() const { return IsWindowVisible(window_.handle()); }

    // Selects the first row; without rows the list is hidden.
    void set_rows(std::vector<std::string> rows);
    // Wraps around at both ends.
    void move_selection(int delta);
    // Selects the row with this text, if there is one.
    void select(std::string_view text);

    // Does nothing without rows.
    void show_below(HWND owner);
    void reposition() const;
    void hide();
    void set_opacity(double opacity);

private:
    std::optional<LRESULT> on_message(HWND window, UINT message, LPARAM lparam);
    [[nodiscard]] std::optional<std::size_t> row_at(LPARAM point) const;
    void highlight(std::optional<std::size_t> row);
    void paint(HWND window) const;

    const InputLayout& layout_;
    const Font& font_;
    HWND owner_ = nullptr;
    std::vector<std::string> rows_;
    std::size_t selection_ = 0;
    std::optional<std::size_t> highlighted_;
    double opacity_ = 1;
    os::Window window_;
};

}  // namespace velka::overlays
