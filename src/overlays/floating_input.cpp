/*
 * Runs a popup box with a painted label, a subclassed EDIT control and a candidate list, and
 * leaves the meaning of the input to an InputMode. Messages arrive through two window procedures,
 * one for the box and one for the control, and both find their object in OPEN_INPUTS. A key is
 * offered to the visible list, then to the mode, then to the control; what the control makes of it
 * is read back and told to the mode. A box is created, entered in the map, started and then shown,
 * and its entry goes with its last window message.
 */
#include "overlays/floating_input.hpp"

#include <shellscalingapi.h>
#include <windowsx.h>

#include <map>

#include "base/scope_exit.hpp"
#include "base/text.hpp"
#include "base/thread.hpp"
#include "formula/attributes.hpp"
#include "os/input_tag.hpp"
#include "os/window.hpp"
#include "os/window_control.hpp"
#include "overlays/candidate_list.hpp"
#include "state/flags.hpp"
#include "state/slots.hpp"
#include "win/recipient.hpp"

namespace velka::overlays {
namespace {

constexpr auto FONT_FACE = "楷体";
constexpr COLORREF BACKGROUND_COLOR = RGB(0xF0, 0xF0, 0xF0);
// In the order of TitleColor.
constexpr COLORREF TITLE_COLORS[] = {RGB(0xFF, 0, 0), RGB(0, 0, 0xFF), RGB(0, 0x80, 0),
                                     RGB(0x80, 0, 0x80)};

// The release of a right button that helped to open the box must not submit it.
constexpr Millis RIGHT_BUTTON_GRACE = 300ms;
constexpr int MAX_MESSAGES_WHILE_ACTIVATING = 16;
// While the label is dragged, how often the box asks whether the button is still down: its
// release may have gone to another window.
constexpr UINT_PTR DRAG_TIMER = 0xD4A6;
constexpr UINT DRAG_CHECK_INTERVAL_MS = 50;

constexpr std::pair<UINT, SpecialKey> SPECIAL_KEYS[] = {
    {VK_RETURN, SpecialKey::Enter},   {VK_ESCAPE, SpecialKey::Escape},
    {VK_SPACE, SpecialKey::Space},    {VK_TAB, SpecialKey::Tab},
    {VK_UP, SpecialKey::Up},          {VK_DOWN, SpecialKey::Down},
    {VK_LEFT, SpecialKey::Left},      {VK_RIGHT, SpecialKey::Right},
    {VK_HOME, SpecialKey::Home},      {VK_END, SpecialKey::End},
    {VK_BACK, SpecialKey::Backspace}, {VK_DELETE, SpecialKey::Delete},
};

// The button that drags, whichever physical one it is.
bool primary_button_down() {
    const int button = GetSystemMetrics(SM_SWAPBUTTON) != 0 ? VK_RBUTTON : VK_LBUTTON;
    return (GetAsyncKeyState(button) & 0x8000) != 0;
}

SpecialKey special_key_of(UINT virtual_key) {
    for (const auto& [code, key] : SPECIAL_KEYS) {
        if (code == virtual_key) return key;
    }
    // Alt comes this way: the mode gets Other together with the raw VK_MENU, by which it can still
    // tell the key.
    return SpecialKey::Other;
}

int dpi_of(HMONITOR monitor) {
    UINT horizontal = 0;
    UINT vertical = 0;
    const bool known =
        SUCCEEDED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &horizontal, &vertical));
    // Without an answer the monitor counts as unscaled, at 96 DPI.
    return known ? static_cast<int>(horizontal) : USER_DEFAULT_SCREEN_DPI;
}

// Where the face is not installed, its substitute may have lines that the box would cut off.
Font make_input_font(const InputLayout& layout) {
    auto font = make_font(FONT_FACE, -layout.font_height(), FW_BOLD);
    // The height of a line belongs to the font and not to the text, so one digit is enough. A
    // failed measurement gives 0 and keeps the first font.
    if (measure_text("0", font).cy <= layout.row_height()) return font;
    return make_font(FONT_FACE, layout.font_height(), FW_BOLD);
}

// Any call here may end with the window destroyed. Callers hold a share of the object, so only
// the handles turn null.
class FloatingInput {
public:
    explicit FloatingInput(std::unique_ptr<InputMode> mode) : mode_(std::move(mode)) {}

    Result<HWND> create_windows();
    void start();
    void show_at(POINT point);
    void focus() const;
    void type(std::string_view text) const;
    void replace_text(std::string_view text);
    void set_opacity(double opacity);

    std::optional<LRESULT> on_message(UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT on_edit_message(UINT message, WPARAM wparam, LPARAM lparam);

private:
    [[nodiscard]] std::string text() const;
    [[nodiscard]] std::size_t caret() const;
    void set_dpi(int dpi);
    void fit_to_text(std::string_view text);
    void resize();
    void take_foreground() const;
    void redraw() const;
    void paint() const;
    void refresh_candidates();

    // These answer whether the edit control is to be kept from seeing the message.
    bool takes_edit_message(UINT message, WPARAM wparam, LPARAM lparam);
    bool list_takes_key(UINT virtual_key);
    bool mode_takes_key(UINT virtual_key);
    bool mode_takes_char(char32_t character);
    bool follow(const KeyOutcome& outcome);

    // The box moves itself while its label is dragged: the default procedure's move loop would
    // hold this thread, and every hotkey with it, until a release that may go elsewhere.
    void start_drag(LPARAM point);
    void follow_drag();
    void move_with_cursor() const;
    void end_drag();

    void on_right_button_up();
    void choose_row(std::size_t row, decltype(&InputMode::apply_candidate) apply);
    void submit(std::string_view text);
    void close() const { DestroyWindow(window_.handle()); }
    void on_destroy();

    // The order of these members matters: title_ asks mode_, layout_ counts the code points of
    // title_, and list_ refers to layout_ and font_. Destruction runs backwards, so window_ goes
    // before the font, the brush and the mode.
    std::unique_ptr<InputMode> mode_;
    std::string title_ = mode_->title();
    Clock::time_point created_ = Clock::now();
    InputLayout layout_{.title_length = static_cast<int>(to_code_points(title_).size())};
    Font font_;
    os::GdiObject<HBRUSH> background_{CreateSolidBrush(BACKGROUND_COLOR)};
    CandidateList list_{layout_, font_};
    HWND edit_ = nullptr;
    // The control's own procedure. It gets what the box does not take, and is put back in
    // on_destroy.
    WNDPROC plain_edit_proc_ = nullptr;
    std::optional<POINT> grab_;  // where the label was taken, from the window's corner
    os::Window window_;
};

// A box lives here for as long as its window.
Locked<std::map<HWND, std::shared_ptr<FloatingInput>>> OPEN_INPUTS;

std::shared_ptr<FloatingInput> find_input(HWND window) {
    // The lock lasts for the lookup alone, so handling a message can come back here. The returned
    // share keeps the object alive even if its entry is erased meanwhile.
    const auto inputs = OPEN_INPUTS.lock();
    const auto found = inputs->find(window);
    return found == inputs->end() ? nullptr : found->second;
}

std::optional<LRESULT> floating_input_proc(HWND window, UINT message, WPARAM wparam,
                                           LPARAM lparam) {
    // Messages sent while the window is still being created find no entry and are left unanswered.
    // For WM_NCDESTROY, the last message of a window, this share outlives the erased entry until
    // on_message has returned.
    const auto input = find_input(window);
    if (!input) return std::nullopt;
    if (message == WM_NCDESTROY) OPEN_INPUTS.lock()->erase(window);
    return input->on_message(message, wparam, lparam);
}

LRESULT CALLBACK floating_edit_proc(HWND edit, UINT message, WPARAM wparam, LPARAM lparam) {
    const auto input = find_input(GetParent(edit));
    if (!input) return DefWindowProcW(edit, message, wparam, lparam);
    LRESULT result = 0;
    run_guarded("floating input",
                [&] { result = input->on_edit_message(message, wparam, lparam); });
    return result;
}

Result<HWND> FloatingInput::create_windows() {
    auto window = os::Window::create({.class_name = win::INPUT_BOX_CLASS,
                                      .style = WS_POPUP | WS_CLIPCHILDREN,
                                      .extended_style = WS_EX_TOOLWINDOW | WS_EX_TOPMOST,
                                      .x = 100,
                                      .y = 100},
                                     floating_input_proc);
    if (!window) return fail("CreateWindowExW 失败: {}", window.error().detail);
    window_ = std::move(*window);
    // The control starts with no size; start() gives it one through set_dpi and resize.
    edit_ = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 0,
                            0, 0, 0, window_.handle(), nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!edit_) return fail("创建 EDIT 失败: {}", os::error_text());
    return window_.handle();
}

void FloatingInput::start() {
    // From here on the control's messages pass through floating_edit_proc, which needs the box in
    // OPEN_INPUTS: without the entry they would go to DefWindowProcW, and the control would miss
    // the font and text set below.
    plain_edit_proc_ = SubclassWindow(edit_, floating_edit_proc);
    set_dpi(layout_.dpi);
    mode_->on_window_created(window_.handle());
    // Even an empty text is set, because this also fetches the first candidates.
    replace_text(mode_->initial_text().value_or(""));
}

void FloatingInput::show_at(POINT point) {
    auto* const monitor = MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST);
    // The DPI must be settled before the point is, since keep_inside works with the window size
    // that results from it.
    if (const int dpi = dpi_of(monitor); dpi != layout_.dpi) set_dpi(dpi);
    if (MONITORINFO info{.cbSize = sizeof info}; GetMonitorInfoW(monitor, &info)) {
        point = keep_inside(point, layout_.window_size(), info.rcWork);
    }
    SetWindowPos(window_.handle(), HWND_TOPMOST, point.x, point.y, 0, 0,
                 SWP_SHOWWINDOW | SWP_NOSIZE);
    redraw();
    take_foreground();
    redraw();
    // take_foreground dispatches waiting messages, and one of them, such as a posted WM_CLOSE, may
    // have destroyed the box.
    if (window_.handle()) list_.show_below(window_.handle());
}

// Windows gives the foreground only to a thread that had the last input or shares its queue. The
// tagged Alt tap gives this thread the last input; joined to the queue of the window in front
// instead, it would wait for that window's thread as the focus moves, however long that is busy.
void FloatingInput::take_foreground() const {
    keybd_event(VK_MENU, 0, KEYEVENTF_KEYUP, 0);
    os::set_foreground_after_alt(window_.handle());
    BringWindowToTop(window_.handle());
    focus();
    MSG message{};
    // The limit keeps a queue that fills as fast as it is emptied from holding the thread here.
    for (int count = 0; count < MAX_MESSAGES_WHILE_ACTIVATING; ++count) {
        if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) break;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // The messages just dispatched may have moved the focus. If they closed the box, edit_ is null
    // and this does nothing.
    focus();
}

void FloatingInput::focus() const {
    if (edit_ && GetFocus() != edit_) SetFocus(edit_);
}

void FloatingInput::type(std::string_view text) const {
    for (const wchar_t unit : to_wide(text)) {
        // Each character is handled in full before the next is sent, and the mode may answer one
        // by closing the box, so edit_ is checked every time.
        if (edit_) SendMessageW(edit_, WM_CHAR, unit, 1);
    }
}

void FloatingInput::replace_text(std::string_view text) {
    // The box takes its new width first, so that the control has the room when the text arrives.
    // Setting the text does not count as an edit in on_edit_message, so the mode's set_text is not
    // called for it.
    fit_to_text(text);
    const auto wide = to_wide(text);
    SetWindowTextW(edit_, wide.c_str());
    Edit_SetSel(edit_, wide.size(), wide.size());
    Edit_ScrollCaret(edit_);
    redraw();
    refresh_candidates();
    // Enter must choose what the box shows.
    list_.select(formula::last_segment(text));
}

void FloatingInput::set_opacity(double opacity) {
    set_window_alpha(window_.handle(), opacity);
    list_.set_opacity(opacity);
}

std::string FloatingInput::text() const {
    std::wstring wide(GetWindowTextLengthW(edit_), L'\0');
    // The length asked for beforehand may exceed what is copied, so the string is cut to the count
    // returned. The extra 1 is for the terminator, which lands on the string's own.
    wide.resize(GetWindowTextW(edit_, wide.data(), static_cast<int>(wide.size()) + 1));
    return to_utf8(wide);
}

std::size_t FloatingInput::caret() const {
    DWORD start = 0;
    SendMessageW(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), 0);
    // The control counts UTF-16 units, the mode's texts are UTF-8. In 宽度|600 with the caret after
    // 度, start is 2 and the result is 6, as both characters take three bytes. With a selection,
    // its start counts.
    return to_utf8(to_wide(text()).substr(0, start)).size();
}

void FloatingInput::set_dpi(int dpi) {
    layout_.dpi = dpi;
    auto font = make_input_font(layout_);
    // The control must have the new font before the assignment below lets go of the old one, which
    // it would otherwise still be drawing with.
    SetWindowFont(edit_, font.get(), TRUE);
    font_ = std::move(font);
    layout_.text_width = measure_text(text(), font_).cx;
    resize();
}

void FloatingInput::fit_to_text(std::string_view text) {
    const int old_width = layout_.box_width();
    layout_.text_width = measure_text(text, font_).cx;
    // Typing often leaves the box width as it was; a resize would then redraw the box and place
    // the list again for nothing.
    if (layout_.box_width() != old_width) resize();
}

void FloatingInput::resize() {
    const SIZE size = layout_.window_size();
    const RECT box = layout_.edit_rect();
    SetWindowPos(window_.handle(), nullptr, 0, 0, size.cx, size.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    MoveWindow(edit_, box.left, box.top, width_of(box), height_of(box), FALSE);
    redraw();
    list_.reposition();
}

void FloatingInput::redraw() const {
    if (!window_.handle()) return;  // null would mean the whole screen
    RedrawWindow(window_.handle(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void FloatingInput::paint() const {
    const Painter painter(window_.handle());
    const RECT& client = painter.client();
    const int label = layout_.label_width();
    // WS_CLIPCHILDREN keeps this fill off the edit control, which draws itself.
    painter.fill(client, BACKGROUND_COLOR);
    // Two frames side by side make a border two pixels thick, with one pixel of background left
    // outside it. In a client area 222 wide, they take columns 1 and 2 on the left, 219 and 220 on
    // the right.
    for (const int inset : {1, 2}) {
        painter.frame({inset, inset, client.right - inset, client.bottom - inset}, FRAME_COLOR);
    }
    painter.fill({label, 1, label + 1, client.bottom - 1}, FRAME_COLOR);
    painter.text(title_, {0, 0, label, client.bottom}, font_,
                 TITLE_COLORS[static_cast<int>(mode_->mode())], DT_CENTER);
}

void FloatingInput::refresh_candidates() {
    auto candidates = mode_->candidates();
    // set_rows selects the first row, so unchanged candidates are left alone to keep the row that
    // the operator has moved to.
    if (candidates == list_.rows()) return;
    list_.set_rows(std::move(candidates));
    // Before the box is shown the rows are just stored; show_at brings up the list.
    if (IsWindowVisible(window_.handle())) list_.show_below(window_.handle());
}

std::optional<LRESULT> FloatingInput::on_message(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_DESTROY:
        on_destroy();
        return 0;
    case WM_MOVE:
        list_.reposition();
        return 0;
    case WM_PAINT:
        paint();
        return 0;
    case WM_LBUTTONDOWN:
        start_drag(lparam);
        return 0;
    case WM_MOUSEMOVE:
    case WM_TIMER:
        if (message == WM_TIMER && wparam != DRAG_TIMER) return std::nullopt;
        follow_drag();
        return 0;
    case WM_LBUTTONUP:
        // follow_drag would find the button up and end the drag where it was. This makes the last
        // move, to the point of release, first.
        move_with_cursor();
        end_drag();
        return 0;
    case WM_CAPTURECHANGED:
        // Taken again by the box itself, as by a second press, the drag goes on.
        if (reinterpret_cast<HWND>(lparam) != window_.handle()) end_drag();
        return 0;
    case WM_CTLCOLOREDIT:
        SetBkColor(reinterpret_cast<HDC>(wparam), BACKGROUND_COLOR);
        SetTextColor(reinterpret_cast<HDC>(wparam), INPUT_TEXT_COLOR);
        // The control paints its background with this brush but does not own it, so the brush is a
        // member that lasts as long as the box.
        return reinterpret_cast<LRESULT>(background_.get());
    case WM_DPICHANGED: {
        const RECT& suggested = *reinterpret_cast<const RECT*>(lparam);
        // Only the suggested position is used. The size follows from the layout, once set_dpi has
        // the new value.
        SetWindowPos(window_.handle(), nullptr, suggested.left, suggested.top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        set_dpi(LOWORD(wparam));
        return 0;
    }
    case ROW_CLICKED_MESSAGE:
        choose_row(wparam, &InputMode::apply_candidate);
        return 0;
    case ROW_RIGHT_CLICKED_MESSAGE:
        choose_row(wparam, &InputMode::apply_candidate_alt);
        return 0;
    case NOTIFY_MODE_MESSAGE:
        follow(mode_->on_notify(wparam, lparam));
        return 0;
    default:
        return std::nullopt;
    }
}

LRESULT FloatingInput::on_edit_message(UINT message, WPARAM wparam, LPARAM lparam) {
    // Any key ends a drag, even one that the list or the mode then takes.
    if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) end_drag();
    if (takes_edit_message(message, wparam, lparam)) return 0;
    const LRESULT result = CallWindowProcW(plain_edit_proc_, edit_, message, wparam, lparam);
    // WM_KEYDOWN is among these because Delete edits without a WM_CHAR. Messages that the list or
    // the mode took have returned above, so the mode hears here of what the control itself may
    // have changed. The call may also have closed the box, hence the check of edit_.
    const bool may_have_edited = message == WM_CHAR || message == WM_KEYDOWN || message == WM_CUT ||
                                 message == WM_PASTE || message == WM_CLEAR;
    if (may_have_edited && edit_) {
        const auto edited = text();
        fit_to_text(edited);
        Edit_ScrollCaret(edit_);
        mode_->set_text(edited);
        refresh_candidates();
    }
    return result;
}

bool FloatingInput::takes_edit_message(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_KEYDOWN:
        return list_takes_key(wparam) || mode_takes_key(wparam);
    case WM_SYSKEYDOWN:
        // The Alt that the box taps itself to take the foreground is not the operator's.
        return wparam == VK_MENU && !(HIWORD(lparam) & KF_REPEAT) &&
               GetMessageExtraInfo() != os::INJECTED_INPUT_TAG && mode_takes_key(VK_MENU);
    case WM_CHAR:
        return mode_takes_char(wparam);
    case WM_RBUTTONUP:
        on_right_button_up();
        return true;
    // Taken along with the release, so that the control does not open its own context menu.
    case WM_RBUTTONDOWN:
    case WM_CONTEXTMENU:
    case WM_UPDATEUISTATE:
        return true;
    default:
        return false;
    }
}

bool FloatingInput::list_takes_key(UINT virtual_key) {
    // A visible list has the first claim on these four keys. So one Escape hides the list, and the
    // next reaches the mode.
    if (!list_.visible()) return false;
    switch (virtual_key) {
    case VK_RETURN:
        choose_row(list_.selection(), &InputMode::apply_candidate);
        return true;
    case VK_ESCAPE:
        list_.hide();
        return true;
    case VK_UP:
        list_.move_selection(-1);
        return true;
    case VK_DOWN:
        list_.move_selection(+1);
        return true;
    default:
        return false;
    }
}

bool FloatingInput::mode_takes_key(UINT virtual_key) {
    return follow(mode_->on_special_key(special_key_of(virtual_key), virtual_key, text()));
}

bool FloatingInput::mode_takes_char(char32_t character) {
    const bool is_surrogate = IS_HIGH_SURROGATE(character) || IS_LOW_SURROGATE(character);
    // Escape and Space were already offered to the mode as WM_KEYDOWN, and their characters follow
    // even when it took the key. A character beyond the basic plane arrives as two surrogates,
    // neither of which is a character for the mode, so both are dropped.
    if (character == VK_ESCAPE || character == ' ' || is_surrogate) return true;
    const auto outcome = mode_->on_char(character, text());
    switch (outcome.kind) {
    case CharOutcome::Pass:
        return false;
    case CharOutcome::Consumed:
        refresh_candidates();
        break;
    case CharOutcome::Replace:
        replace_text(outcome.text);
        break;
    case CharOutcome::Close:
        close();
        break;
    }
    return true;
}

// Only Pass answers false, which lets the edit control see the key. NOTIFY_MODE_MESSAGE comes here
// too, and ignores the answer.
bool FloatingInput::follow(const KeyOutcome& outcome) {
    switch (outcome.kind) {
    case KeyOutcome::Pass:
        return false;
    case KeyOutcome::Submit:
        submit(text());
        break;
    case KeyOutcome::Close:
        close();
        break;
    case KeyOutcome::Replace:
        replace_text(outcome.text);
        break;
    }
    return true;
}

void FloatingInput::start_drag(LPARAM point) {
    const bool on_label = GET_X_LPARAM(point) < layout_.label_width();
    // A press that this thread takes late may have been released long ago.
    if (!on_label || !primary_button_down()) return;
    RECT window{};
    if (!GetWindowRect(window_.handle(), &window)) return;
    const DWORD cursor = GetMessagePos();
    SetCapture(window_.handle());
    // In screen coordinates, read as signed because monitors left of or above the primary one have
    // negative ones. With the box at (100, 100) and a press at (110, 105), grab_ is (10, 5); a
    // cursor at (310, 205) then puts the box at (300, 200).
    grab_ = POINT{GET_X_LPARAM(cursor) - window.left, GET_Y_LPARAM(cursor) - window.top};
    SetTimer(window_.handle(), DRAG_TIMER, DRAG_CHECK_INTERVAL_MS, nullptr);
}

void FloatingInput::follow_drag() {
    if (!grab_) return;
    if (!primary_button_down()) return end_drag();
    move_with_cursor();
}

// To where the message that this thread took last says the cursor was.
void FloatingInput::move_with_cursor() const {
    if (!grab_) return;
    const DWORD cursor = GetMessagePos();
    SetWindowPos(window_.handle(), nullptr, GET_X_LPARAM(cursor) - grab_->x,
                 GET_Y_LPARAM(cursor) - grab_->y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Whatever the drag knew of itself, the box keeps neither the capture nor the timer after it.
void FloatingInput::end_drag() {
    grab_.reset();
    if (!window_.handle()) return;
    KillTimer(window_.handle(), DRAG_TIMER);
    // ReleaseCapture sends WM_CAPTURECHANGED, which calls end_drag again. By then the capture is
    // gone, so the inner call does not release it a second time.
    if (GetCapture() == window_.handle()) ReleaseCapture();
}

void FloatingInput::on_right_button_up() {
    // Counted from the making of the box, not from its showing.
    if (Clock::now() - created_ < RIGHT_BUTTON_GRACE) return;
    // A line of nothing but blanks closes the box without a submission; any other is submitted
    // untrimmed.
    if (const auto line = text(); trim(line).empty()) {
        close();
    } else {
        submit(line);
    }
}

void FloatingInput::choose_row(std::size_t row, decltype(&InputMode::apply_candidate) apply) {
    // A click is posted, so the rows may have changed or gone by the time it arrives.
    if (row >= list_.rows().size()) return;
    const auto result = std::invoke(apply, *mode_, list_.rows()[row], text(), caret());
    // The chosen row is read above, before the rows go. Emptying them hides the list, and lets
    // refresh_candidates within replace_text take the mode's next candidates as new, even if they
    // equal the old ones.
    list_.set_rows({});
    if (result.submit) {
        submit(result.text);
    } else {
        replace_text(result.text);
        focus();
    }
}

// Closing comes first: it releases all keys and gives the foreground back, and would otherwise
// race with the input that the submission sends.
void FloatingInput::submit(std::string_view text) {
    // Destroying the window runs on_destroy and erases the map entry before it returns. The text
    // must therefore have been read from the control beforehand, and the object lives on through
    // the share its caller holds.
    close();
    mode_->on_submit(text);
}

void FloatingInput::on_destroy() {
    end_drag();
    state::release_input();
    list_.set_rows({});
    // Windows destroys the control after the box has had WM_DESTROY. With its own procedure back,
    // the control sees to its end by itself, and edit_ is already null for whatever still runs
    // here.
    SubclassWindow(std::exchange(edit_, nullptr), plain_edit_proc_);
}

}  // namespace

Result<HWND> create_floating_input(std::unique_ptr<InputMode> mode) {
    const auto input = std::make_shared<FloatingInput>(std::move(mode));
    auto window = input->create_windows();
    if (!window) return window;
    // Must come before start(), whose messages to the control look the box up. If create_windows
    // failed, nothing was entered and the object goes when this function returns.
    OPEN_INPUTS.lock()->emplace(*window, input);
    input->start();
    state::OVERLAY_ACTIVE = true;
    if (state::RIGHT_BUTTON_HELD) state::RIGHT_CLICK_CONSUMED = true;
    return window;
}

void show_floating_input_at(HWND window, int x, int y) {
    if (const auto input = find_input(window)) input->show_at({x, y});
}

void destroy_floating_input(HWND window) {
    // The lookup makes a null handle, a closed box or some other window a no-op.
    if (const auto input = find_input(window)) DestroyWindow(window);
}

bool is_floating_input(HWND window) {
    return OPEN_INPUTS.lock()->contains(window);
}

void focus_floating_input(HWND window) {
    if (const auto input = find_input(window)) input->focus();
}

void type_into_floating_input(HWND window, std::string_view text) {
    if (const auto input = find_input(window)) input->type(text);
}

void set_floating_input_text(HWND window, std::string_view text) {
    if (const auto input = find_input(window)) {
        input->focus();
        input->replace_text(text);
    }
}

void set_floating_input_alpha(HWND window, double opacity) {
    if (const auto input = find_input(window)) input->set_opacity(opacity);
}

}  // namespace velka::overlays
