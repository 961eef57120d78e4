#pragma once

#include "base/json.hpp"
#include "tests/rig/program.hpp"

namespace velka::rig {

// A press or release that reached the target.
struct InputEvent {
    std::string key;  // as in scripts: "A", "Ctrl", "Left"; "Text" for Unicode input
    bool down = false;
    std::uint64_t tag = 0;  // the event's extra information; 0 for the operator's
    POINT point{};          // of a button, in the client area of the top-level window
    std::string window;     // that window's title
    std::string summary;    // its share of `received`; empty for most releases
    Clock::time_point time;
};

// The running stand-in for Panelorix, in front when this has been made.
//
// Its client area is 880 x 600 and begins away from the screen's corner. The text fields "width",
// "height", "depth" and "search" and the buttons "ok" and "cancel" stand in a column from x = 700;
// the rest is empty canvas. A dialog has the field "dialog-text" and the button "dialog-ok".
class Target {
public:
    Target() : Target("Panelorix.exe", {}) {}
    // Another program, with the same controls and reports, at the right edge of the screen.
    static Target bystander(const std::string& title = "记事本");

    // Any command of tests/standins/target/main.cpp; throws when it is refused.
    template <typename... Arguments>
    Json ask(std::string_view command, const Arguments&... arguments) const {
        return exchange(Json::array({command, arguments...}));
    }

    // A window is named by its title, the main window by "".
    [[nodiscard]] HWND window(std::string_view title = "") const;
    HWND open_dialog(std::string_view title) const;
    void close_dialog(std::string_view title) const { ask("close", title); }
    void bring_to_front(std::string_view title = "") const { ask("front", title); }

    // Gives a control the keyboard focus; "" gives it to the canvas.
    void focus(std::string_view control) const { ask("focus", control); }
    void set_text(std::string_view control, std::string_view text) const {
        ask("set_text", control, text);
    }
    [[nodiscard]] std::string text(std::string_view control) const { return ask("text", control); }
    // The middle of a control, in the client area of its window.
    [[nodiscard]] POINT centre(std::string_view control) const;
    // The script step that moves the pointer to a point of the main window's client area.
    [[nodiscard]] std::string pointer_to(POINT point) const;

    [[nodiscard]] std::vector<InputEvent> events() const;
    // The tagged presses, such as `Left(10,20) Ctrl+A Ctrl+V "衣柜" Enter`. Modifiers show only as
    // prefixes, a press in a dialog as `Left(5,5)@title`, a drag as `Left(1,2) to(30,40)`.
    [[nodiscard]] std::string received() const { return summary(true); }
    // The same for the operator's own input, as far as it came through.
    [[nodiscard]] std::string passed_through() const { return summary(false); }
    // Forgets the events so far.
    void clear() { first_line_ = program_.lines().size(); }

    [[nodiscard]] const os::Process& process() const { return program_.process(); }

private:
    Target(std::string_view file, std::vector<std::string> arguments);
    Json exchange(const Json& command) const;
    [[nodiscard]] std::string summary(bool tagged) const;

    Program program_;
    std::size_t first_line_ = 0;
};

}  // namespace velka::rig
