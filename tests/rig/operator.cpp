/*
 * Turns scripts and plain text into mouse and keyboard input, and reports which keys are down,
 * whether the pointer can move and which windows show. A script is cut at blanks and its steps are
 * played in order; key names and virtual keys are translated both ways through one table and a few
 * rules. Scripted input goes out through SendInput, while the check for a free mouse enters as
 * hardware and tray choices are posted to the icon's window. A key pressed with + stays down after
 * the script until something releases it.
 */
#include "tests/rig/operator.hpp"

#include <algorithm>
#include <stdexcept>

#include "base/clock.hpp"
#include "base/text.hpp"
#include "os/tray.hpp"
#include "os/window_info.hpp"

namespace velka::rig {
namespace {

// A row is looked up in both directions. By name the first of several rows wins; each code has one
// row at most, so all three Ctrl codes are reported as "Ctrl".
struct NamedKey {
    std::string_view name;
    int code;
};

// A name's first row is what gets sent: Wine tracks only the sided modifiers.
constexpr NamedKey NAMED_KEYS[] = {
    {"Left", VK_LBUTTON},   {"Right", VK_RBUTTON},    {"Middle", VK_MBUTTON},
    {"X1", VK_XBUTTON1},    {"X2", VK_XBUTTON2},      {"Ctrl", VK_LCONTROL},
    {"Ctrl", VK_RCONTROL},  {"Ctrl", VK_CONTROL},     {"Shift", VK_LSHIFT},
    {"Shift", VK_RSHIFT},   {"Shift", VK_SHIFT},      {"Alt", VK_LMENU},
    {"Alt", VK_RMENU},      {"Alt", VK_MENU},         {"Win", VK_LWIN},
    {"Enter", VK_RETURN},   {"Esc", VK_ESCAPE},       {"Tab", VK_TAB},
    {"Space", VK_SPACE},    {"Backspace", VK_BACK},   {"Delete", VK_DELETE},
    {"Insert", VK_INSERT},  {"Home", VK_HOME},        {"End", VK_END},
    {"PageUp", VK_PRIOR},   {"PageDown", VK_NEXT},    {"CapsLock", VK_CAPITAL},
    {"ArrowLeft", VK_LEFT}, {"ArrowRight", VK_RIGHT}, {"ArrowUp", VK_UP},
    {"ArrowDown", VK_DOWN}, {"`", VK_OEM_3},
};

// Loops stop before this value, so they cover 1 to 254, the range of virtual keys.
constexpr int KEY_COUNT = 255;

// A name outside the table is found by asking `key_name` about each code in turn, which keeps the
// spelling rules in one place: "F5" is found at 0x74. Case counts, so "Q" is a key and "q" throws.
int key_code(std::string_view name) {
    if (const auto* row = std::ranges::find(NAMED_KEYS, name, &NamedKey::name);
        row != std::end(NAMED_KEYS)) {
        return row->code;
    }
    for (int code = 1; code < KEY_COUNT; ++code) {
        if (key_name(code) == name) return code;
    }
    throw std::invalid_argument(fmt::format("no key is named {}", name));
}

void send_mouse(DWORD flags, DWORD data = 0) {
    INPUT input{.type = INPUT_MOUSE, .mi = {.mouseData = data, .dwFlags = flags}};
    SendInput(1, &input, sizeof(input));
}

// With KEYEVENTF_UNICODE, `scan` carries a UTF-16 unit instead of a scan code, and `code` must be
// 0.
void send_keyboard(int code, int scan, DWORD flags) {
    INPUT input{
        .type = INPUT_KEYBOARD,
        .ki = {.wVk = static_cast<WORD>(code), .wScan = static_cast<WORD>(scan), .dwFlags = flags}};
    SendInput(1, &input, sizeof(input));
}

void set_key(int code, bool down) {
    switch (code) {
    case VK_LBUTTON:
        return send_mouse(down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP);
    case VK_RBUTTON:
        return send_mouse(down ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP);
    case VK_MBUTTON:
        return send_mouse(down ? MOUSEEVENTF_MIDDLEDOWN : MOUSEEVENTF_MIDDLEUP);
    case VK_XBUTTON1:
    case VK_XBUTTON2:
        // Both X buttons share one pair of flags; the data tells which of them is meant.
        return send_mouse(down ? MOUSEEVENTF_XDOWN : MOUSEEVENTF_XUP,
                          code == VK_XBUTTON1 ? XBUTTON1 : XBUTTON2);
    default:
        send_keyboard(code, MapVirtualKeyW(code, MAPVK_VK_TO_VSC), down ? 0 : KEYEVENTF_KEYUP);
    }
}

void tap(int code) {
    set_key(code, true);
    set_key(code, false);
}

// Through SendInput, so that the mouse hooks see the movement.
void move_pointer(std::string_view point) {
    // Absolute movement divides the screen into 65536 steps. The added 32768 aims at the middle of
    // the pixel, so that rounding down cannot end on its neighbour: 300 on a screen 1920 wide
    // gives 19693568 / 1920 = 10257, which lies at about pixel 300.5.
    const auto scaled = [](std::string_view pixel, int metric) {
        return (parse_number<int>(pixel).value() * 65536 + 32768) / GetSystemMetrics(metric);
    };
    const auto parts = split(point, ",");
    INPUT input{.type = INPUT_MOUSE,
                .mi = {.dx = scaled(parts.at(0), SM_CXSCREEN),
                       .dy = scaled(parts.at(1), SM_CYSCREEN),
                       .dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE}};
    SendInput(1, &input, sizeof(input));
}

void play_step(std::string_view step) {
    if (step.starts_with('@')) {
        move_pointer(step.substr(1));
    } else if (step.ends_with("ms")) {
        sleep_for(Millis(parse_number<int>(step.substr(0, step.size() - 2)).value()));
    } else if (step.starts_with("Wheel")) {
        // -WHEEL_DELTA wraps around in the unsigned parameter; the system reads the wheel's data
        // as signed again.
        send_mouse(MOUSEEVENTF_WHEEL, step == "WheelUp" ? WHEEL_DELTA : -WHEEL_DELTA);
    } else if (step.starts_with('+') || step.starts_with('-')) {
        set_key(key_code(step.substr(1)), step.starts_with('+'));
    } else {
        tap(key_code(step));
    }
}

}  // namespace

void play(std::string_view script) {
    for (const auto step : split(script, " ")) {
        // Blanks in a row leave empty pieces, which `key_code` would reject with an exception.
        if (!step.empty()) play_step(step);
    }
}

void type(std::string_view text) {
    for (const wchar_t unit : to_wide(text)) {
        // Only ASCII is looked up in the layout, and -1 means that no key makes the character. One
        // beyond 16 bits goes out as two surrogate units, each with its own press and release.
        const SHORT key = unit < 0x80 ? VkKeyScanW(unit) : SHORT{-1};
        if (key == -1) {
            send_keyboard(0, unit, KEYEVENTF_UNICODE);
            send_keyboard(0, unit, KEYEVENTF_UNICODE | KEYEVENTF_KEYUP);
            continue;
        }
        // The low byte is the key and bit 0 of the high byte is Shift: on a US layout "A" gives
        // 0x0141, so Shift is held around key 0x41.
        const bool shifted = (HIBYTE(key) & 1) != 0;
        if (shifted) set_key(VK_LSHIFT, true);
        tap(LOBYTE(key));
        if (shifted) set_key(VK_LSHIFT, false);
    }
}

std::string key_name(int virtual_key) {
    if (const auto* row = std::ranges::find(NAMED_KEYS, virtual_key, &NamedKey::code);
        row != std::end(NAMED_KEYS)) {
        return std::string(row->name);
    }
    // The codes of digits and letters equal their ASCII characters, so the code itself is the
    // name.
    if ((virtual_key >= '0' && virtual_key <= '9') || (virtual_key >= 'A' && virtual_key <= 'Z')) {
        return {static_cast<char>(virtual_key)};
    }
    if (virtual_key >= VK_F1 && virtual_key <= VK_F24)
        return fmt::format("F{}", virtual_key - VK_F1 + 1);
    return fmt::format("0x{:02X}", virtual_key);
}

std::string held_keys() {
    std::vector<std::string> names;
    for (int code = 1; code < KEY_COUNT; ++code) {
        // VK_PACKET is no key but the carrier of Unicode input. One held Ctrl can show under its
        // sided and its general code, so a name is listed only once.
        if (code != VK_PACKET && GetAsyncKeyState(code) < 0 &&
            std::ranges::count(names, key_name(code)) == 0) {
            names.push_back(key_name(code));
        }
    }
    return join(names, " ");
}

bool mouse_is_free() {
    // The entry through which Wine's own display drivers report the hardware; it takes pixels.
    static const auto send_hardware_input = reinterpret_cast<BOOL (*)(HWND, const INPUT*, void*)>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"win32u"), "__wine_send_input")));
    POINT before{};
    GetCursorPos(&before);
    // Flipping the lowest bit moves the pointer by exactly one pixel: 500 becomes 501, 501 becomes
    // 500, and 0 becomes 1 rather than leaving the screen.
    const INPUT nudge{.type = INPUT_MOUSE,
                      .mi = {.dx = before.x ^ 1,
                             .dy = before.y,
                             .dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE}};
    send_hardware_input(nullptr, &nudge, nullptr);
    POINT after{};
    GetCursorPos(&after);
    // A blocked nudge has not moved the pointer to the new x, so there is nothing to put back.
    if (after.x != nudge.mi.dx) return false;
    SetCursorPos(before.x, before.y);
    return true;
}

HWND visible_window(std::string_view name) {
    for (HWND window : os::top_level_windows()) {
        // Class and title must match as a whole; of several such windows the first one listed is
        // returned.
        if (IsWindowVisible(window) &&
            (os::window_class(window) == name || os::window_title(window) == name)) {
            return window;
        }
    }
    return nullptr;
}

bool use_tray(std::string_view tooltip, int position) {
    HWND tray = FindWindowW(to_wide(os::TrayIcon::WINDOW_CLASS).c_str(), to_wide(tooltip).c_str());
    if (tray == nullptr) return false;
    // The position itself is sent as the command's id, so no menu has to open. Posting does not
    // wait: true means that the message was queued, not that it has taken effect.
    return position == 0 ? PostMessageW(tray, os::TrayIcon::CALLBACK_MESSAGE, 1, WM_LBUTTONUP)
                         : PostMessageW(tray, WM_COMMAND, position, 0);
}

}  // namespace velka::rig
