#pragma once

#include <map>
#include <optional>

#include "tests/rig/rig.hpp"

namespace velka::rig {

// An operator's desk, ready for work: the target in front, the default hotkeys, and every named
// coordinate captured. Change what a test needs, then `start`. When the test ends, nothing may be
// held down and the mouse must be free.
//
// The coordinates lie on the canvas, but for 尺寸宽度, 高度编辑框 and 深度编辑框 (the fields
// "width", "height" and "depth") and 常用_删除 (the button "ok").
class Desk : public testing::Test {
protected:
    Desk();
    void TearDown() override;

    void set_setting(const char* key, const Json& value) const;
    void use_hook_mouse_mode() const { set_setting("鼠标状态监听间隔", 0.01); }
    void save_action(const std::string& name, std::string_view steps,
                     const Json& hotkey = {}) const;
    void lose_coordinate(const std::string& name) const;

    // Returns with the target bound and both debug switches on.
    void start();

    // Plays the script and waits for one more log line that holds `text`.
    void play_until(std::string_view script, std::string_view text) const;
    // The same for a press that counts only when it is short, which a busy machine may spoil.
    void repeat_until(std::string_view script, std::string_view text) const;
    // Plays the script and waits for the end of the job that it queues.
    void play_job(std::string_view script, std::string_view job) const;
    // Opens a window of the target and waits until Velka has sorted it.
    HWND open_dialog(const std::string& title) const;
    // Moves the focus to or from the target, and waits until Velka has followed.
    void switch_to(const Target& program) const;

    // Target::received, with names for the captured points, "#7" for the keypad's keys, and without
    // Caps Lock and Num Lock.
    [[nodiscard]] std::string received() const;
    // Waits until that is what has been received, then forgets it.
    void expect_received(const std::string& expected);
    // Posted clicks carry no tag.
    [[nodiscard]] int posted_clicks(const std::string& name) const;

    // Velka's input box, and the text in its line; null and "" while none is shown.
    static HWND input_box();
    static std::string input_box_text();

    // Where the operator keeps the pointer, far from the menus.
    static constexpr POINT RESTING_POINT = {500, 120};

    Installation velka_;
    Target target_;
    std::optional<Program> desktop_;

private:
    std::map<std::string, POINT> points_;
};

}  // namespace velka::rig
