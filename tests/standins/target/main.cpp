// Stands in for Panelorix: a window with controls that reports its input and obeys commands.
// Given a title as its argument, it is some other program instead.

#include <list>
#include <utility>

#include "automation_id.hpp"
#include "base/text.hpp"
#include "base/thread.hpp"
#include "os/process.hpp"
#include "os/system.hpp"
#include "os/window.hpp"
#include "os/window_info.hpp"
#include "reports.hpp"
#include "tests/rig/commands.hpp"

namespace velka::rig {
namespace {

constexpr auto MAIN_CLASS = "HwndWrapper[Panelorix.exe;;0a1b-2c3d]";
constexpr auto DIALOG_CLASS = "HwndWrapper[Panelorix.exe;;4e5f-6a7b]";
constexpr auto MAIN_TITLE = "Velka设计拆单软件 订单号(A123) 订单名称(衣柜)";
constexpr UINT COMMAND_MESSAGE = WM_APP;    // lparam: the line
constexpr UINT STALL_MESSAGE = WM_APP + 1;  // wparam: for how many milliseconds

// The main window is the first.
std::list<os::Window> windows;
// For so many milliseconds the windows' thread reads no message once it has answered the next
// WM_NULL: a program that answers and then starts to recompute.
DWORD stall_after_answer = 0;

HWND main_window() {
    return windows.front().handle();
}

HWND find_window(const std::string& title) {
    if (title.empty()) return main_window();
    for (const auto& window : windows) {
        if (os::window_title(window.handle()) == title) return window.handle();
    }
    throw std::invalid_argument("no such window");
}

// Among namesakes, that of the newest window.
HWND find_control(const std::string& id) {
    if (id.empty()) return main_window();
    for (auto window = windows.rbegin(); window != windows.rend(); ++window) {
        for (HWND child = GetWindow(window->handle(), GW_CHILD); child != nullptr;
             child = GetWindow(child, GW_HWNDNEXT)) {
            if (automation_id(child) == to_wide(id)) return child;
        }
    }
    throw std::invalid_argument("no such control");
}

// Wine raises hardly any window events, so the windows raise their own.
void raise_event(DWORD event, HWND window) {
    NotifyWinEvent(event, window, OBJID_WINDOW, CHILDID_SELF);
}

void answer(const std::string& line);

std::optional<LRESULT> on_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case COMMAND_MESSAGE:
        answer(*reinterpret_cast<const std::string*>(lparam));
        return 0;
    case WM_NULL:
        if (const DWORD stall = std::exchange(stall_after_answer, 0)) {
            PostMessageW(window, STALL_MESSAGE, stall, 0);
        }
        return 0;
    case STALL_MESSAGE:
        // As the real program does while it recomputes a design: it reads no message meanwhile.
        Sleep(static_cast<DWORD>(wparam));
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wparam) != WA_INACTIVE) {
            // Without a window manager, Wine leaves an activated window where it is in the pile.
            SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            raise_event(EVENT_SYSTEM_FOREGROUND, window);
        }
        if (IsChild(window, GetFocus())) return 0;
        break;
    case WM_LBUTTONDOWN:
        SetFocus(window);
        break;
    case WM_SYSCOMMAND:
        // Alt alone would open the system menu, whose loop reports nothing.
        if ((wparam & 0xFFF0) == SC_KEYMENU) return 0;
        break;
    case WM_DESTROY:
        raise_event(EVENT_OBJECT_DESTROY, window);
        if (window == main_window()) os::exit_process(0);
        break;
    default:
        break;
    }
    return std::nullopt;
}

// `kind` is a system class: "EDIT", "BUTTON" or "STATIC".
void add_control(HWND parent, const std::string& kind, const std::string& id,
                 const std::string& text, int x, int y) {
    const DWORD style = WS_CHILD | WS_VISIBLE | (kind == "STATIC" ? 0 : WS_TABSTOP) |
                        (kind == "EDIT" ? WS_BORDER | ES_AUTOHSCROLL : 0);
    HWND control = CreateWindowW(to_wide(kind).c_str(), to_wide(text).c_str(), style, x, y, 160, 26,
                                 parent, nullptr, nullptr, nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
                 0);
    set_automation_id(control, to_wide(id));
}

// `client` is in screen coordinates. The owner may be a window of another program.
HWND open_window(const std::string& class_name, const std::string& title, RECT client,
                 HWND owner = nullptr) {
    const DWORD style = windows.empty() ? WS_OVERLAPPEDWINDOW : WS_CAPTION | WS_SYSMENU;
    AdjustWindowRect(&client, style, FALSE);
    auto window = os::Window::create({.class_name = class_name,
                                      .background = GetSysColorBrush(COLOR_BTNFACE),
                                      .title = title,
                                      .style = style | WS_CLIPCHILDREN,
                                      .x = client.left,
                                      .y = client.top,
                                      .width = client.right - client.left,
                                      .height = client.bottom - client.top,
                                      .parent = owner,
                                      // as the real program's windows have them
                                      .system_loops = true},
                                     on_message);
    return windows.emplace_back(std::move(window.value())).handle();
}

void bring_to_front(HWND window) {
    if (!IsWindowVisible(window)) {
        ShowWindow(window, SW_SHOW);
        raise_event(EVENT_OBJECT_SHOW, window);
    }
    if (IsIconic(window)) {
        ShowWindow(window, SW_RESTORE);
        raise_event(EVENT_SYSTEM_MINIMIZEEND, window);
    }
    SetForegroundWindow(window);
    BringWindowToTop(window);
}

void open_main_window(const std::optional<std::string>& other_title) {
    HWND window = other_title ? open_window("Bystander", *other_title, {930, 60, 1810, 660})
                              : open_window(MAIN_CLASS, MAIN_TITLE, {30, 60, 910, 660});
    int y = 0;
    for (const auto* id : {"width", "height", "depth", "search"})
        add_control(window, "EDIT", id, "", 700, y += 40);
    add_control(window, "BUTTON", "ok", "确定", 700, y += 40);
    add_control(window, "BUTTON", "cancel", "取消", 700, y + 40);
    bring_to_front(window);
}

// title [, class [, the handle of its owner]]
Json open_dialog(const Json& arguments) {
    HWND owner =
        arguments.size() > 2 ? reinterpret_cast<HWND>(arguments[2].get<std::uintptr_t>()) : nullptr;
    HWND dialog = open_window(arguments.size() > 1 ? arguments[1].get<std::string>() : DIALOG_CLASS,
                              arguments.at(0), {300, 300, 700, 560}, owner);
    add_control(dialog, "EDIT", "dialog-text", "", 220, 20);
    add_control(dialog, "BUTTON", "dialog-ok", "确定", 220, 220);
    bring_to_front(dialog);
    return {};
}

// title
Json close_dialog(const Json& arguments) {
    HWND dialog = find_window(arguments.at(0));
    const bool was_in_front = GetForegroundWindow() == dialog;
    DestroyWindow(dialog);
    if (was_in_front) bring_to_front(main_window());
    return {};
}

// title
Json minimise(const Json& arguments) {
    HWND window = find_window(arguments.at(0));
    ShowWindow(window, SW_MINIMIZE);
    raise_event(EVENT_SYSTEM_MINIMIZESTART, window);
    return {};
}

// control, text; the main window's text is its title
Json set_text(const Json& arguments) {
    HWND control = find_control(arguments.at(0));
    SetWindowTextW(control, to_wide(arguments.at(1).get<std::string>()).c_str());
    raise_event(EVENT_OBJECT_NAMECHANGE, control);
    return {};
}

// control
Json read_text(const Json& arguments) {
    HWND control = find_control(arguments.at(0));
    std::wstring text(GetWindowTextLengthW(control) + 1, L'\0');
    text.resize(GetWindowTextW(control, text.data(), static_cast<int>(text.size())));
    return to_utf8(text);
}

// control
Json centre(const Json& arguments) {
    HWND control = find_control(arguments.at(0));
    const RECT rect = os::window_rect(control).value();
    POINT point{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    ScreenToClient(GetAncestor(control, GA_ROOT), &point);
    return {point.x, point.y};
}

// x, y [, title]
Json pointer_to(const Json& arguments) {
    POINT point{arguments.at(0), arguments.at(1)};
    ClientToScreen(arguments.size() > 2 ? find_window(arguments[2]) : main_window(), &point);
    return fmt::format("@{},{}", point.x, point.y);
}

const CommandTable COMMANDS = {
    {"open", open_dialog},
    {"close", close_dialog},
    {"minimise", minimise},
    {"set_text", set_text},
    {"text", read_text},
    {"centre", centre},
    {"pointer_to", pointer_to},
    // title
    {"window",
     [](const Json& a) { return Json(reinterpret_cast<std::uintptr_t>(find_window(a.at(0)))); }},
    {"front", [](const Json& a) { return bring_to_front(find_window(a.at(0))), Json(); }},
    // control
    {"focus", [](const Json& a) { return SetFocus(find_control(a.at(0))), Json(); }},
    // control, whether
    {"enable",
     [](const Json& a) {
         return EnableWindow(find_control(a.at(0)), a.at(1).get<bool>()), Json();
     }},
    // control
    {"hide", [](const Json& a) { return ShowWindow(find_control(a.at(0)), SW_HIDE), Json(); }},
    // title, kind, id, text, x, y
    {"add_control",
     [](const Json& a) {
         return add_control(find_window(a.at(0)), a.at(1), a.at(2), a.at(3), a.at(4), a.at(5)),
                Json();
     }},
    {"caps_lock", [](const Json&) { return Json((GetKeyState(VK_CAPITAL) & 1) != 0); }},
    // milliseconds; answered at once, and then the windows' thread reads no message for so long
    {"stall",
     [](const Json& a) {
         return PostMessageW(main_window(), STALL_MESSAGE, a.at(0).get<DWORD>(), 0), Json();
     }},
    // milliseconds; the same, from just after the next WM_NULL has been answered
    {"stall_after_answer",
     [](const Json& a) { return stall_after_answer = a.at(0).get<DWORD>(), Json(); }},
};

void answer(const std::string& line) {
    answer_command(COMMANDS, line);
}

// Under Wine a program that starts while Num Lock is on takes it for off, and types no keypad
// digit.
void assume_num_lock() {
    BYTE keys[256]{};
    GetKeyboardState(keys);
    keys[VK_NUMLOCK] |= 1;
    SetKeyboardState(keys);
}

// What the real program's controls do and plain Win32 ones do not. True when that was all.
bool handle_like_the_real_program(const MSG& message) {
    // A text field's context menu would run a loop of its own.
    if (message.message == WM_RBUTTONUP) return true;
    if (message.message != WM_KEYDOWN) return false;
    if (message.wParam >= VK_NUMPAD0 && message.wParam <= VK_DECIMAL) assume_num_lock();
    if (message.wParam == 'A' && GetKeyState(VK_CONTROL) < 0) {
        SendMessageW(message.hwnd, EM_SETSEL, 0, -1);
        return true;
    }
    HWND top_level = GetAncestor(message.hwnd, GA_ROOT);
    if (message.wParam == VK_TAB && message.hwnd != top_level) {
        SetFocus(GetNextDlgTabItem(top_level, message.hwnd, GetKeyState(VK_SHIFT) < 0));
        SendMessageW(GetFocus(), EM_SETSEL, 0, -1);
        return true;
    }
    return false;
}

void read_commands(HWND window) {
    os::LineReader input(GetStdHandle(STD_INPUT_HANDLE));
    while (const auto line = input.next()) {
        SendMessageW(window, COMMAND_MESSAGE, 0, reinterpret_cast<LPARAM>(&*line));
    }
    os::exit_process(0);
}

}  // namespace
}  // namespace velka::rig

int wmain(int count, wchar_t** arguments) {
    using namespace velka;
    rig::open_main_window(count > 1 ? std::optional(to_utf8(arguments[1])) : std::nullopt);
    if (!start_detached("commands", [window = rig::main_window()] { rig::read_commands(window); }))
        return 1;

    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        rig::report_input(message, rig::main_window());
        if (rig::handle_like_the_real_program(message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
