#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "os/window.hpp"

namespace velka::os {

// The icon of assets/velka.rc, which every program with an icon compiles in.
Result<HICON> load_program_icon();

// An icon in the notification area. The thread that made it must dispatch messages.
class TrayIcon {
public:
    // The window behind the icon has this class, and the tooltip as its title.
    static constexpr auto WINDOW_CLASS = "VelkaTray";
    // What the shell sends to that window, with the mouse message in lparam.
    static constexpr UINT CALLBACK_MESSAGE = WM_APP + 1;

    struct Item {
        std::string text;  // empty for a separator
        std::function<void()> action;
    };
    struct Options {
        HICON icon = nullptr;
        std::string tooltip;
        // Opens with the right button. A choice arrives as WM_COMMAND with its position, from 1.
        std::vector<Item> menu;
        std::function<void()> on_left_click;
    };

    static Result<std::unique_ptr<TrayIcon>> create(Options options);
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;
    ~TrayIcon();

private:
    explicit TrayIcon(Options options) : options_(std::move(options)) {}
    void notify(DWORD action) const;
    void show_menu() const;
    void on_message(UINT message, WPARAM wparam, LPARAM lparam) const;

    Options options_;
    Window window_;
};

}  // namespace velka::os
