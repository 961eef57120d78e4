#include "os/tray.hpp"

#include <shellapi.h>

#include "base/text.hpp"

namespace velka::os {
namespace {

constexpr WORD PROGRAM_ICON_ID = 32512;

// Broadcast when the taskbar appears: at sign-in, and after Explorer has restarted.
UINT taskbar_created_message() {
    static const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
    return message;
}

}  // namespace

Result<HICON> load_program_icon() {
    HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(PROGRAM_ICON_ID));
    if (icon == nullptr) return fail_last_error();
    return icon;
}

Result<std::unique_ptr<TrayIcon>> TrayIcon::create(Options options) {
    std::unique_ptr<TrayIcon> tray(new TrayIcon(std::move(options)));
    auto window =
        Window::create({.class_name = WINDOW_CLASS,
                        .title = tray->options_.tooltip,
                        .extended_style = WS_EX_TOOLWINDOW},
                       [self = tray.get()](HWND, UINT message, WPARAM wparam, LPARAM lparam) {
                           self->on_message(message, wparam, lparam);
                           return std::nullopt;
                       });
    if (!window) return fail(window.error());
    tray->window_ = std::move(*window);

    // Explorer is not elevated. If there is no taskbar yet, its broadcast brings the icon later.
    ChangeWindowMessageFilterEx(tray->window_.handle(), taskbar_created_message(), MSGFLT_ALLOW,
                                nullptr);
    tray->notify(NIM_ADD);
    return tray;
}

TrayIcon::~TrayIcon() {
    notify(NIM_DELETE);
}

void TrayIcon::notify(DWORD action) const {
    NOTIFYICONDATAW data{.cbSize = sizeof(data),
                         .hWnd = window_.handle(),
                         .uID = 1,
                         .uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP,
                         .uCallbackMessage = CALLBACK_MESSAGE,
                         .hIcon = options_.icon};
    to_wide(options_.tooltip).copy(data.szTip, std::size(data.szTip) - 1);
    Shell_NotifyIconW(action, &data);
}

void TrayIcon::show_menu() const {
    const Owned<HMENU, DestroyMenu> menu(CreatePopupMenu());
    UINT position = 0;
    for (const auto& item : options_.menu) {
        AppendMenuW(menu.get(), item.text.empty() ? MF_SEPARATOR : MF_STRING, ++position,
                    to_wide(item.text).c_str());
    }
    POINT cursor{};
    GetCursorPos(&cursor);
    // Only a foreground window's menu closes on a click elsewhere; and without a message after it,
    // the next one would vanish as soon as it opens.
    HWND window = window_.handle();
    SetForegroundWindow(window);
    TrackPopupMenu(menu.get(), TPM_BOTTOMALIGN | TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, window,
                   nullptr);
    PostMessageW(window, WM_NULL, 0, 0);
}

void TrayIcon::on_message(UINT message, WPARAM wparam, LPARAM lparam) const {
    std::function<void()> action;
    if (message == taskbar_created_message()) {
        notify(NIM_ADD);
    } else if (message == CALLBACK_MESSAGE && lparam == WM_RBUTTONUP) {
        show_menu();
    } else if (message == CALLBACK_MESSAGE && lparam == WM_LBUTTONUP) {
        action = options_.on_left_click;
    } else if (message == WM_COMMAND && wparam >= 1 && wparam <= options_.menu.size()) {
        action = options_.menu[wparam - 1].action;
    }
    // A copy, because the action may drop this icon.
    if (action) action();
}

}  // namespace velka::os
