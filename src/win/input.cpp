#include "win/input.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "base/log.hpp"
#include "base/text.hpp"
#include "base/thread.hpp"
#include "os/clipboard.hpp"
#include "os/window_info.hpp"
#include "state/button_edges.hpp"
#include "state/flags.hpp"
#include "win/window.hpp"

namespace velka::win {
namespace {

constexpr auto KEY_RELEASE_GAP = 300ms;
constexpr auto MOUSE_RELEASE_GAP = 200ms;
constexpr auto AFTER_LOCK_KEY = 20ms;
constexpr std::array CAPS_LOCK_SETTLING{20ms, 40ms, 80ms};
constexpr auto AFTER_SELECT_FOR_TYPING = 30ms;
constexpr auto AFTER_KEYPAD_KEY = 3ms;
constexpr auto AFTER_SELECT_FOR_PASTE = 20ms;
constexpr auto CLIPBOARD_SETTLING = 30ms;
constexpr auto AFTER_PASTE = 10ms;
constexpr auto AROUND_DRAG_PRESS = 50ms;
constexpr auto AFTER_DRAG_STEP = 10ms;
constexpr auto BEFORE_DROP = 100ms;
constexpr int DRAG_STEPS = 10;

// clang-format off
constexpr WORD RELEASED_KEYS[] = {
    VK_CONTROL, VK_LCONTROL, VK_RCONTROL, VK_MENU, VK_LMENU, VK_RMENU,
    VK_SHIFT, VK_LSHIFT, VK_RSHIFT, VK_LWIN, VK_RWIN,
    VK_F1, VK_F2, VK_F3, VK_F4, VK_F5, VK_F6, VK_F7, VK_F8, VK_F9, VK_F10, VK_F11, VK_F12,
    '0', '1', '2', '3', '4', '5', '6', '7', '8', '9',
    VK_RETURN, 'W', 'A', 'S', 'D', 'Q', 'E'};

struct NamedKey {
    std::string_view name;
    WORD key;
};

constexpr NamedKey COMBO_KEYS[] = {
    {"ctrl", VK_CONTROL}, {"control", VK_CONTROL}, {"alt", VK_MENU}, {"shift", VK_SHIFT},
    {"win", VK_LWIN}, {"enter", VK_RETURN}, {"return", VK_RETURN}, {"space", VK_SPACE},
    {"tab", VK_TAB}, {"esc", VK_ESCAPE}, {"escape", VK_ESCAPE}, {"del", VK_DELETE},
    {"delete", VK_DELETE}, {"backspace", VK_BACK}, {"home", VK_HOME}, {"end", VK_END},
    {"left", VK_LEFT}, {"up", VK_UP}, {"right", VK_RIGHT}, {"down", VK_DOWN},
    {"=", VK_OEM_PLUS}, {",", VK_OEM_COMMA}, {"-", VK_OEM_MINUS}, {"_", VK_OEM_MINUS},
    {".", VK_OEM_PERIOD}, {"/", VK_OEM_2}, {";", VK_OEM_1}, {"`", VK_OEM_3},
    {"[", VK_OEM_4}, {"\\", VK_OEM_5}, {"]", VK_OEM_6}};

constexpr NamedKey KEYPAD_SIGNS[] = {
    {"*", VK_MULTIPLY}, {"+", VK_ADD}, {"-", VK_SUBTRACT}, {".", VK_DECIMAL}, {"/", VK_DIVIDE}};
// clang-format on

struct ReleasedButton {
    int key;
    DWORD up_flag;
    DWORD data = 0;
};

constexpr ReleasedButton RELEASED_BUTTONS[] = {{VK_LBUTTON, MOUSEEVENTF_LEFTUP},
                                               {VK_RBUTTON, MOUSEEVENTF_RIGHTUP},
                                               {VK_MBUTTON, MOUSEEVENTF_MIDDLEUP},
                                               {VK_XBUTTON1, MOUSEEVENTF_XUP, XBUTTON1},
                                               {VK_XBUTTON2, MOUSEEVENTF_XUP, XBUTTON2}};

std::optional<WORD> find_key(std::span<const NamedKey> table, std::string_view name) {
    const auto found = std::ranges::find(table, name, &NamedKey::name);
    if (found == table.end()) return std::nullopt;
    return found->key;
}

bool is_digit(char character) {
    return character >= '0' && character <= '9';
}

std::optional<WORD> combo_key(std::string_view name) {
    if (name.size() == 1 && is_digit(name[0])) return name[0];
    if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') return 'A' + (name[0] - 'a');
    return find_key(COMBO_KEYS, name);
}

std::optional<WORD> keypad_key(char character) {
    if (is_digit(character)) return VK_NUMPAD0 + (character - '0');
    return find_key(KEYPAD_SIGNS, {&character, 1});
}

INPUT key_down(WORD key) {
    return {.type = INPUT_KEYBOARD, .ki = {.wVk = key, .dwExtraInfo = INJECTED_INPUT_TAG}};
}

INPUT key_up(WORD key, ULONG_PTR tag = INJECTED_INPUT_TAG) {
    return {.type = INPUT_KEYBOARD,
            .ki = {.wVk = key, .dwFlags = KEYEVENTF_KEYUP, .dwExtraInfo = tag}};
}

INPUT button_event(DWORD flag, DWORD data = 0) {
    return {.type = INPUT_MOUSE,
            .mi = {.mouseData = data, .dwFlags = flag, .dwExtraInfo = INJECTED_INPUT_TAG}};
}

struct ButtonEdge {
    state::MouseButton button;
    bool down;
};

std::optional<ButtonEdge> button_edge(const INPUT& input) {
    using enum state::MouseButton;
    if (input.type != INPUT_MOUSE) return std::nullopt;
    const DWORD flags = input.mi.dwFlags;
    if ((flags & (MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_LEFTUP)) != 0)
        return {{Left, (flags & MOUSEEVENTF_LEFTDOWN) != 0}};
    if ((flags & (MOUSEEVENTF_RIGHTDOWN | MOUSEEVENTF_RIGHTUP)) != 0)
        return {{Right, (flags & MOUSEEVENTF_RIGHTDOWN) != 0}};
    if ((flags & (MOUSEEVENTF_MIDDLEDOWN | MOUSEEVENTF_MIDDLEUP)) != 0)
        return {{Middle, (flags & MOUSEEVENTF_MIDDLEDOWN) != 0}};
    if ((flags & (MOUSEEVENTF_XDOWN | MOUSEEVENTF_XUP)) == 0) return std::nullopt;
    return {{input.mi.mouseData == XBUTTON1 ? X1 : X2, (flags & MOUSEEVENTF_XDOWN) != 0}};
}

// What this thread's work may still send, and for whom it is meant.
thread_local bool WORK_REFUSED = false;
thread_local HWND MEANT_FOR = nullptr;

bool is_press(const INPUT& input) {
    if (input.type == INPUT_KEYBOARD) {
        const WORD key = input.ki.wVk;
        return (input.ki.dwFlags & KEYEVENTF_KEYUP) == 0 && key != VK_CAPITAL &&
               key != VK_NUMLOCK && key != VK_SCROLL;
    }
    constexpr DWORD DOWNS =
        MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_RIGHTDOWN | MOUSEEVENTF_MIDDLEDOWN | MOUSEEVENTF_XDOWN;
    return (input.mi.dwFlags & DOWNS) != 0;
}

bool is_meant_for(HWND landing) {
    const DWORD process = os::window_process_id(landing);
    if (process == 0) return false;
    const auto belongs = [&](HWND window) {
        return window != nullptr && (window == landing || process == os::window_process_id(window));
    };
    return belongs(state::TARGET_HWND) || belongs(MEANT_FOR);
}

HWND window_under_pointer() {
    POINT pointer{};
    if (!GetCursorPos(&pointer)) return nullptr;
    return GetAncestor(WindowFromPoint(pointer), GA_ROOT);
}

bool may_land_in(HWND landing, std::string_view what) {
    if (WORK_REFUSED) return false;
    if (is_meant_for(landing)) return true;
    WORK_REFUSED = true;
    log_line("⛔ [输入] {}会落在 {}「{}」，不是目标程序的窗口，本次操作不再发送", what,
             os::handle_text(landing), os::window_title(landing));
    return false;
}

// The presses of one call land together, so the top-level window where they would land now is
// asked once: in front for keys, under the pointer for buttons.
bool presses_may_land(std::span<const INPUT> events) {
    const auto presses = [&](DWORD type) {
        return std::ranges::any_of(
            events, [type](const INPUT& input) { return input.type == type && is_press(input); });
    };
    if (presses(INPUT_KEYBOARD) && !may_land_in(GetForegroundWindow(), "按键")) return false;
    return !presses(INPUT_MOUSE) || may_land_in(window_under_pointer(), "点击");
}

// One call, so the events arrive without other input between them. The buttons that it presses
// and releases are known to be on their way, until the hooks see them, so that a poll of their
// state leaves them out. Where a press may not land, the call sends only its releases.
template <typename... Events>
bool send_events(Events... events) {
    const std::array all{events...};
    const bool presses_land = presses_may_land(all);
    std::array<INPUT, sizeof...(Events)> inputs{};
    std::size_t count = 0;
    for (const INPUT& input : all) {
        if (presses_land || !is_press(input)) inputs.at(count++) = input;
    }
    if (count == 0) return false;
    const std::span sent(inputs.data(), count);
    for (const INPUT& input : sent) {
        if (const auto edge = button_edge(input)) state::BUTTON_EDGES.sending(edge->button);
    }
    return SendInput(count, inputs.data(), sizeof(INPUT)) == count && presses_land;
}

// Holds all but the last key while that one is pressed.
bool press_together(std::span<const WORD> keys) {
    bool sent = send_key_event(keys.front(), false);
    if (keys.size() > 1) sent &= press_together(keys.subspan(1));
    return send_key_event(keys.front(), true) && sent;
}

bool is_toggled(int key) {
    return (GetKeyState(key) & 1) != 0;
}

void move_caret(Caret caret) {
    if (caret != Caret::Stay) press_key(caret == Caret::Home ? VK_HOME : VK_END);
}

void paste() {
    send_chord(Chord::Paste);
    sleep_for(AFTER_PASTE);
}

void pause_if_any(std::uint32_t milliseconds) {
    if (milliseconds != 0) sleep_for(Millis(milliseconds));
}

void move_cursor(POINT point) {
    SetCursorPos(point.x, point.y);
}

void restore_cursor(POINT point, std::uint32_t delay_ms) {
    const auto restore_later = [point, delay_ms] {
        pause_if_any(delay_ms);
        move_cursor(point);
    };
    if (delay_ms == 0 || !start_detached("velka-cursor-restore", restore_later)) move_cursor(point);
}

LONG part_way(LONG from, LONG to, int step) {
    const double fraction = static_cast<double>(step) / DRAG_STEPS;
    return static_cast<LONG>(from + fraction * (static_cast<double>(to) - from));
}

}  // namespace

void begin_work() {
    WORK_REFUSED = false;
}

bool work_refused() {
    return WORK_REFUSED;
}

MeantFor::MeantFor(HWND window) : before_(std::exchange(MEANT_FOR, window)) {}

MeantFor::~MeantFor() {
    MEANT_FOR = before_;
}

bool may_write_to_focus() {
    return may_land_in(GetForegroundWindow(), "写入的文本");
}

bool send_key_event(WORD key, bool up) {
    return send_events(up ? key_up(key) : key_down(key));
}

void press_key(WORD key) {
    press_together({&key, 1});
}

void send_chord(Chord chord) {
    const auto letter = static_cast<WORD>(chord);
    send_events(key_down(VK_CONTROL), key_down(letter), key_up(letter), key_up(VK_CONTROL));
}

std::optional<std::vector<WORD>> parse_key_combo(std::string_view text) {
    std::vector<WORD> keys;
    for (const std::string_view piece : split(text, "+")) {
        const std::string name = to_lower(trim(piece));
        if (name.empty()) continue;
        const auto key = combo_key(name);
        if (!key) return std::nullopt;
        keys.push_back(*key);
    }
    if (keys.empty()) return std::nullopt;
    return keys;
}

bool set_clipboard_text(std::string_view text) {
    const auto clipboard = os::Clipboard::open();
    return clipboard && clipboard->set_text(text);
}

bool set_caps_lock(bool on) {
    for (const Millis settling : CAPS_LOCK_SETTLING) {
        if (is_toggled(VK_CAPITAL) == on) return true;
        send_events(key_down(VK_CAPITAL), key_up(VK_CAPITAL));
        sleep_for(AFTER_LOCK_KEY);
        // A thread's view of the keys lags; asking makes it catch up before the answer counts.
        GetKeyState(VK_CAPITAL);
        sleep_for(settling);
    }
    return is_toggled(VK_CAPITAL) == on;
}

bool InputDriver::is_due(Release release, LastRun& last_run, Millis gap) const {
    if (release == Release::Forced || throttle_suspensions_ > 0) return true;
    const auto last = last_run.lock();
    const auto now = Clock::now();
    if (*last && now - **last < gap) return false;
    *last = now;
    return true;
}

void InputDriver::release_all_keys(Release release) {
    if (!is_due(release, key_release_last_, KEY_RELEASE_GAP)) return;
    for (const WORD key : RELEASED_KEYS) {
        const INPUT untagged_up = key_up(key, 0);
        send_events(untagged_up);
        if (GetAsyncKeyState(key) < 0) send_events(untagged_up);
    }
}

void InputDriver::release_mouse_buttons(Release release) {
    if (!is_due(release, mouse_release_last_, MOUSE_RELEASE_GAP)) return;
    for (const auto& [key, up_flag, data] : RELEASED_BUTTONS) {
        if (GetAsyncKeyState(key) < 0) send_events(button_event(up_flag, data));
    }
}

void InputDriver::send_key_combo(WORD modifier, WORD key) {
    release_all_keys();
    press_together(std::array{modifier, key});
}

bool InputDriver::send_key_combo_str(std::string_view text) {
    release_all_keys();
    const auto keys = parse_key_combo(text);
    return keys && press_together(*keys);
}

void InputDriver::type_digits_numpad(std::string_view text, bool select_all, Caret caret) {
    release_all_keys();
    if (!is_toggled(VK_NUMLOCK)) {
        press_key(VK_NUMLOCK);
        sleep_for(AFTER_LOCK_KEY);
    }
    move_caret(caret);
    if (select_all) {
        send_chord(Chord::SelectAll);
        sleep_for(AFTER_SELECT_FOR_TYPING);
    }
    for (const char character : text) {
        const auto key = keypad_key(character);
        if (!key) continue;
        press_key(*key);
        sleep_for(AFTER_KEYPAD_KEY);
    }
}

void InputDriver::paste_clipboard(bool clear_first, Caret caret) {
    release_mouse_buttons();
    release_all_keys();
    move_caret(caret);
    if (clear_first) {
        send_chord(Chord::SelectAll);
        sleep_for(AFTER_SELECT_FOR_PASTE);
    }
    paste();
}

// The operator's clipboard is given up only for a paste that may still land.
bool InputDriver::input_text_via_clipboard(std::string_view text, bool clear_first, Caret caret) {
    release_all_keys();
    if (!may_land_in(GetForegroundWindow(), "粘贴") || !set_clipboard_text(text)) return false;
    move_caret(caret);
    if (clear_first) {
        send_chord(Chord::SelectAll);
        press_key(VK_DELETE);
    }
    sleep_for(CLIPBOARD_SETTLING);
    paste();
    return !WORK_REFUSED;
}

bool InputDriver::click_at(HWND window, POINT point, const ClickTiming& timing) {
    if (window == nullptr || WORK_REFUSED) return false;
    const MeantFor meant(window);
    release_mouse_buttons();
    const POINT cursor_before = cursor_pos();
    pause_if_any(timing.delay_ms);

    const auto screen_point = client_to_screen(window, point);
    if (!screen_point) return false;
    move_cursor(*screen_point);
    const INPUT down = button_event(MOUSEEVENTF_LEFTDOWN);
    const INPUT up = button_event(MOUSEEVENTF_LEFTUP);
    const bool clicked =
        timing.double_click ? send_events(down, up, down, up) : send_events(down, up);

    if (timing.restore) restore_cursor(cursor_before, timing.restore_delay_ms);
    if (!clicked) return false;
    pause_if_any(timing.post_delay_ms);
    return true;
}

bool InputDriver::drag_mouse(HWND window, POINT start, POINT end) {
    if (window == nullptr || WORK_REFUSED) return false;
    const MeantFor meant(window);
    release_mouse_buttons();
    const auto from = client_to_screen(window, start);
    const auto to = client_to_screen(window, end);
    if (!from || !to) return false;

    move_cursor(*from);
    sleep_for(AROUND_DRAG_PRESS);
    if (!send_events(button_event(MOUSEEVENTF_LEFTDOWN))) return false;
    const ScopeExit drop([] { send_events(button_event(MOUSEEVENTF_LEFTUP)); });
    sleep_for(AROUND_DRAG_PRESS);
    for (int step = 0; step <= DRAG_STEPS; ++step) {
        move_cursor({part_way(from->x, to->x, step), part_way(from->y, to->y, step)});
        sleep_for(AFTER_DRAG_STEP);
    }
    sleep_for(BEFORE_DROP);
    return true;
}

bool InputDriver::click_by_message(HWND window, POINT point) {
    release_mouse_buttons();
    if (window == nullptr || WORK_REFUSED) return false;
    const LPARAM position = MAKELPARAM(point.x, point.y);
    PostMessageW(window, WM_MOUSEMOVE, 0, position);
    const bool down_ok = PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, position);
    const bool up_ok = PostMessageW(window, WM_LBUTTONUP, 0, position);
    PostMessageW(window, WM_SETFOCUS, 0, 0);
    if (down_ok && up_ok) return true;
    print_error("[click_by_message] ⚠️ 失败 hwnd={} down_ok={} up_ok={}", os::handle_text(window),
                down_ok, up_ok);
    return false;
}

}  // namespace velka::win
