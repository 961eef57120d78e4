#pragma once

#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"

namespace velka::shell {

// What the operator's next click is recorded as.
enum class CaptureKind { Click, CtrlClick, Drag, Input, CalcInput, Paste, Edit, PasteDirect };

struct Capture {
    CaptureKind kind;
    std::string choice;  // the input mode, the paste mode or the edit action
    std::string text;    // what an input types
};

struct CapturedClick {
    POINT screen;
    POINT client;  // of the top-level window under it
    HWND window;
    std::string title;
};

// The sequence that the action creator's page edits. It touches no window and no file.
class CreatorState {
public:
    using Steps = std::vector<Json>;

    // What the page shows: name, actions, hotkey (or null), selected and insert_after (a row from
    // 0, or null), status, and capturing (a boolean).
    [[nodiscard]] Json snapshot() const;
    [[nodiscard]] const std::string& name() const { return name_; }
    [[nodiscard]] const Steps& steps() const { return steps_; }
    [[nodiscard]] const std::optional<std::string>& hotkey() const { return hotkey_; }
    [[nodiscard]] bool capturing() const { return capture_.has_value(); }

    void start_new(std::string name);
    void load(std::string name, Steps steps, const std::optional<std::string>& hotkey);
    void rename(std::string name);
    // A blank text is no hotkey.
    void set_hotkey(const std::optional<std::string>& hotkey);
    void set_status(std::string status) { status_ = std::move(status); }

    // Replaces a capture that is pending.
    void begin_capture(Capture capture);
    void cancel_capture();
    // Ends the pending capture, and gives the steps that it added. The first click of a drag adds
    // none and leaves it pending.
    Steps record(const CapturedClick& click);

    void add_delay(double seconds);
    void add_arrow_left();
    void add_arrow_right();
    void add_select_all();
    void add_auto_calc();

    // A row that does not exist clears the selection.
    void select(int row);
    void delete_selected();
    void clear();
    // Removes the last step.
    void undo();
    void move_up();
    void move_down();
    // In insert mode new steps follow the selected row, and then each other. Gives the new mode.
    Result<bool> toggle_insert();

private:
    void add(const Steps& steps, std::string status);
    void erase(std::size_t row);
    void move_selected_to(std::size_t row);

    std::string name_;
    Steps steps_;
    std::optional<std::string> hotkey_;
    std::optional<std::size_t> selected_;
    std::optional<std::size_t> insert_after_;
    std::string status_;
    std::optional<Capture> capture_;
    std::optional<CapturedClick> drag_start_;
};

}  // namespace velka::shell
