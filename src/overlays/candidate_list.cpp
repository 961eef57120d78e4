#include "overlays/candidate_list.hpp"

#include <windowsx.h>

#include <algorithm>

#include "os/window_info.hpp"

namespace velka::overlays {
namespace {

constexpr COLORREF BACKGROUND_COLOR = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF HIGHLIGHT_COLOR = RGB(0x99, 0xCC, 0xFF);
constexpr int TEXT_INDENT = 6;

}  // namespace

void CandidateList::set_rows(std::vector<std::string> rows) {
    rows_ = std::move(rows);
    selection_ = 0;
    highlight(std::nullopt);
    if (rows_.empty()) hide();
}

void CandidateList::move_selection(int delta) {
    if (rows_.empty()) return;
    selection_ = (selection_ + rows_.size() + delta) % rows_.size();
    highlight(selection_);
}

void CandidateList::select(std::string_view text) {
    const auto row = std::ranges::find(rows_, text);
    if (row == rows_.end()) return;
    selection_ = row - rows_.begin();
    highlight(selection_);
}

void CandidateList::show_below(HWND owner) {
    if (rows_.empty()) return;
    owner_ = owner;
    if (!window_.handle()) {
        auto window = os::Window::create(
            {.class_name = "VelkaFloatingList",
             .class_style = CS_HREDRAW | CS_VREDRAW,
             .extended_style = WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST},
            [this](HWND list, UINT message, WPARAM, LPARAM lparam) {
                return on_message(list, message, lparam);
            });
        if (!window) return;
        window_ = std::move(*window);
    }
    set_window_alpha(window_.handle(), opacity_);
    reposition();
    ShowWindow(window_.handle(), SW_SHOWNOACTIVATE);
}

void CandidateList::reposition() const {
    const auto owner_rect = os::window_rect(owner_);
    if (!window_.handle() || !owner_rect) return;
    const RECT rect = layout_.list_rect(*owner_rect, rows_.size());
    SetWindowPos(window_.handle(), HWND_TOPMOST, rect.left, rect.top, width_of(rect),
                 height_of(rect), SWP_NOACTIVATE);
}

void CandidateList::hide() {
    window_ = {};
    highlighted_.reset();
}

void CandidateList::set_opacity(double opacity) {
    opacity_ = opacity;
    set_window_alpha(window_.handle(), opacity_);
}

std::optional<LRESULT> CandidateList::on_message(HWND window, UINT message, LPARAM lparam) {
    switch (message) {
    case WM_PAINT:
        paint(window);
        return 0;
    case WM_MOUSEMOVE:
        if (const auto row = row_at(lparam); row && row != highlighted_) highlight(row);
        return 0;
    case WM_LBUTTONDOWN:
        if (const auto row = row_at(lparam)) PostMessageW(owner_, ROW_CLICKED_MESSAGE, *row, 0);
        return 0;
    case WM_RBUTTONUP:
        if (const auto row = row_at(lparam)) {
            PostMessageW(owner_, ROW_RIGHT_CLICKED_MESSAGE, *row, 0);
        }
        return 0;
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    case WM_RBUTTONDOWN:
    case WM_CONTEXTMENU:
        return 0;
    default:
        return std::nullopt;
    }
}

std::optional<std::size_t> CandidateList::row_at(LPARAM point) const {
    const int row = GET_Y_LPARAM(point) / layout_.row_height();
    if (row < 0 || row >= std::ssize(rows_)) return std::nullopt;
    return row;
}

void CandidateList::highlight(std::optional<std::size_t> row) {
    highlighted_ = row;
    if (window_.handle()) InvalidateRect(window_.handle(), nullptr, FALSE);
}

void CandidateList::paint(HWND window) const {
    const Painter painter(window);
    const RECT& client = painter.client();
    RECT row{0, 0, client.right, layout_.row_height()};
    for (std::size_t index = 0; index < rows_.size(); ++index) {
        painter.fill(row, index == highlighted_ ? HIGHLIGHT_COLOR : BACKGROUND_COLOR);
        painter.text(rows_[index], {TEXT_INDENT, row.top, row.right - TEXT_INDENT, row.bottom},
                     font_, INPUT_TEXT_COLOR, DT_LEFT);
        OffsetRect(&row, 0, layout_.row_height());
    }
    painter.frame({1, 0, client.right - 1, client.bottom - 1}, FRAME_COLOR);
}

}  // namespace velka::overlays
