#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/json_fwd.hpp"
#include "base/shared.hpp"
#include "os/window.hpp"
#include "shell/ui_queue.hpp"
#include "shell/web_view.hpp"

namespace velka::shell {

// What a window is built from. Sizes are those of the client area in logical pixels.
struct WindowSpec {
    std::string_view label;
    std::string_view page;
    std::string_view title;
    SIZE size{};
    SIZE minimum_size{};
    // Without a frame, a background or a taskbar entry, and never activated.
    bool bubble = false;
};

// A top-level window that shows a page. It starts hidden, centred and always on top. For the
// user-interface thread only; sizes and positions are physical pixels unless they say otherwise.
class PageWindow : public std::enable_shared_from_this<PageWindow> {
public:
    static constexpr auto WINDOW_CLASS = "VelkaPage";

    // Each runs as a task of the queue, if the window still exists by then.
    struct Events {
        std::function<void(PageWindow&, const std::string&)> on_message;
        std::function<void(PageWindow&)> on_close_request;
        std::function<void(PageWindow&, const CommonError&)> on_build_failure;
    };

    PageWindow(const WindowSpec& spec, UiQueue& ui, Events events);
    // Once, on an object that a shared_ptr owns. The page follows later, or on_build_failure.
    Result<> build();

    [[nodiscard]] std::string_view label() const { return spec_.label; }
    [[nodiscard]] HWND handle() const { return window_.handle(); }
    [[nodiscard]] bool visible() const;
    [[nodiscard]] RECT outer_rect() const;
    [[nodiscard]] SIZE inner_size() const;

    void show() const;
    // Also restores it when it is minimised.
    void show_without_focus() const;
    void hide() const;
    void unminimise() const;
    // Asks twice, 30 ms apart: the key or click that opened the window may take the focus back.
    void focus() const;
    // As the window's own close button does.
    void request_close() const;
    Result<> set_always_on_top(bool on) const;
    void set_position(POINT position) const;
    Result<> set_inner_size(SIZE size) const;
    Result<> set_logical_height(int height) const;

    // Calls `tick` at this interval until `stop_timer`, or until another timer replaces it.
    void start_timer(Millis interval, std::function<void()> tick);
    void stop_timer() const;

    void send(const Json& message) const;
    void emit(std::string_view event, const Json& payload) const;
    void run_script(std::string_view script) const { view_.run_script(script); }

private:
    Result<> create_frame();
    Result<> create_view();
    void queue(std::function<void(PageWindow&)> task);
    std::optional<LRESULT> on_window_message(HWND window, UINT message, WPARAM wparam,
                                             LPARAM lparam);
    std::optional<LRESULT> on_frame_button(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

    WindowSpec spec_;
    UiQueue& ui_;
    Events events_;
    std::function<void()> tick_;
    struct FramePress {
        WPARAM place = HTNOWHERE;
        DWORD time = 0;  // that its message carries
    };
    FramePress pressed_frame_button_;
    os::Window window_;
    WebView view_;
};

// The open windows by their labels. Only `contains` may be called from other threads.
class PageWindows {
public:
    void add(std::shared_ptr<PageWindow> window);
    // Destroys it, as soon as the task at hand is done with it. False when there was none.
    bool remove(std::string_view label);
    [[nodiscard]] bool contains(std::string_view label) const;
    // Null when it is not open.
    [[nodiscard]] std::shared_ptr<PageWindow> find(std::string_view label) const;
    // Sends an event to every page.
    void emit(std::string_view event, const Json& payload) const;

private:
    Locked<std::map<std::string_view, std::shared_ptr<PageWindow>>> windows_;
};

}  // namespace velka::shell
