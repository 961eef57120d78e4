/*
 * Checks how function names and hotkeys are resolved, who a window, key or press belongs to, how
 * Esc presses pair up, and that the menu table agrees with the named coordinates. Most tests walk
 * a table of cases and print the case's name on failure. The recipient test opens real windows and
 * changes global state, which it puts back before it ends.
 */
#include <set>

#include <gtest/gtest.h>

#include "actions/action_context.hpp"
#include "base/json.hpp"
#include "config/coordinates.hpp"
#include "config/named_coordinates.hpp"
#include "config/settings.hpp"
#include "os/system.hpp"
#include "os/window.hpp"
#include "os/window_info.hpp"
#include "overlays/floating_input.hpp"
#include "runner/handlers/hotkey_functions.hpp"
#include "runner/handlers/menu_items.hpp"
#include "state/flags.hpp"
#include "tests/rig/rig.hpp"
#include "win/recipient.hpp"

namespace velka::runner {
namespace {

// Unknown names share one entry, so comparing with a made-up name tells whether a name has a
// function at all.
bool same_function(std::string_view first, std::string_view second) {
    return find_hotkey_function(first).run == find_hotkey_function(second).run;
}

// Compares whole sets, so the test fails both when a default binding loses its function and when
// one of the six gains one. A name bound in several categories is counted once.
TEST(HotkeyFunctions, AllDefaultBindingsButSixHaveAFunction) {
    std::set<std::string> without;
    const Json settings = config::default_settings();
    for (const auto* category : {"双功能热键", "基础功能", "系统控制", "核心功能"}) {
        for (const std::string function : settings.at(category)) {
            if (same_function(function, "no such function")) without.insert(function);
        }
    }
    const std::set<std::string> expected = {"清空命令历史", "文本编辑检测",
                                            "切换点击方式", "切换监控模式",
                                            "清理计算器",   "切换左键双击/长按功能"};
    EXPECT_EQ(without, expected);
}

// The second name of a row stands for a whole kind: "unknown" for no function, "板件/前板" for plain
// menu buttons, "柜体/anything" for formula inputs. "常用/衣通" and "板件/修改属性" are clicked through the
// menu too, but must reach jobs of their own.
TEST(HotkeyFunctions, NamesThatLookAlikeReachTheRightFunction) {
    const struct {
        const char* name;
        const char* relative;
        bool same;
    } cases[] = {
        {"action:", "action:侧板", true},
        {"action", "unknown", true},
        {"文本甲", "文本1", true},
        {"文本12", "unknown", true},
        {"文本", "unknown", true},
        {"板件/多选偏移", "柜体/anything", true},
        {"板件/编辑形状", "板件/前板", true},
        {"板件/缩进", "板件/前板", false},
        {"板件纹理", "板件/前板", false},
        {"常用/衣通", "板件/前板", false},
        {"板件/修改属性", "板件/前板", false},
    };
    for (const auto& [name, relative, same] : cases) {
        EXPECT_EQ(same_function(name, relative), same) << name;
    }
}

// "板件/修改属性" appears twice to show that the hotkey matters as well as the function: "ctrl+shift+m"
// is held back, while "middle+alt" holds a mouse button and runs. The rows with "shift+z", "esc",
// "d" and "k" have no such qualifier, so they run because of their guard alone.
TEST(HotkeyFunctions, InATextFieldTypingKeysAreHeldBack) {
    const struct {
        const char* function;
        const char* hotkey;
        bool runs;
    } cases[] = {
        {"板件/前板", "q", false},       {"板件/修改属性", "ctrl+shift+m", false},
        {"文本1", "1", false},           {"板件/修改属性", "middle+alt", true},
        {"板件/缩进", "Win+Q", true},    {"空间/上空", "ctrl+LEFT+w", true},
        {"对齐对话框", "shift+z", true}, {"关闭窗口/删除操作", "esc", true},
        {"切换调试模式", "d", true},     {"action:侧板", "k", true},
    };
    for (const auto& [function, hotkey, runs] : cases) {
        EXPECT_EQ(guard_lets_through(find_hotkey_function(function).guard, hotkey), runs) << hotkey;
    }
}

// The focus is asked for, as the key is matched, only where the answer decides something.
TEST(HotkeyFunctions, TheFocusIsAskedOnlyWhereItDecides) {
    // The first two rows are both of functions that block typing keys. "q" needs the focus to
    // decide, but "middle+alt" gets through whatever has the focus, so asking would be wasted.
    const struct {
        const char* function;
        const char* hotkey;
        bool asked;
    } cases[] = {
        {"板件/前板", "q", true},         {"板件/修改属性", "middle+alt", false},
        {"自动全选", "tab", true},        {"门板开合", "p", true},
        {"对齐对话框", "shift+z", false}, {"切换调试模式", "d", false},
    };
    for (const auto& [function, hotkey, asked] : cases) {
        EXPECT_EQ(needs_focus(find_hotkey_function(function).guard, hotkey), asked) << function;
    }
}

// What is pressed in a window of Velka's is meant for Velka; its input boxes are there to act on
// the target, as any window of the target's process is. Anything else is another program's.
TEST(Recipient, IsTheTargetsProcessAnInputBoxVelkaOrAnotherProgram) {
    using state::Recipient;
    const auto own =
        os::Window::create({.class_name = "VelkaOwnWindowTest",
                            .title = "自己的",
                            .style = WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                            .width = 300,
                            .height = 200},
                           [](HWND, UINT, WPARAM, LPARAM) { return std::optional<LRESULT>(); })
            .value();
    EXPECT_EQ(win::recipient_of_window(own.handle()), Recipient::Velka);

    const auto other = rig::Target::bystander("别的程序");
    EXPECT_EQ(win::recipient_of_window(other.window()), Recipient::Elsewhere);
    // As a page's drop-down list is, which belongs to the browser's process.
    other.ask("open", "下拉列表", "VelkaOwnedTest", reinterpret_cast<std::uintptr_t>(own.handle()));
    // The owner decides here and not the process: the list was opened by the other program, but
    // its owner is Velka's window.
    EXPECT_EQ(win::recipient_of_window(other.window("下拉列表")), Recipient::Velka);

    const auto target = rig::Target::bystander("目标");
    // From here on this process counts as the target, and its dialog does so without being
    // TARGET_HWND itself.
    state::TARGET_HWND = target.window();
    target.ask("open", "对话框");
    EXPECT_EQ(win::recipient_of_window(target.window("对话框")), Recipient::Target);
    EXPECT_EQ(win::recipient_of_window(other.window()), Recipient::Elsewhere);
    // A key carries no window, so recipient_of_key can be checked only once the dialog has come to
    // the front.
    ASSERT_SOON(GetForegroundWindow() == target.window("对话框"));
    EXPECT_EQ(win::recipient_of_key(), Recipient::Target);
    // A press is judged by its position; 50 pixels in from the top left corner lies inside the
    // dialog.
    const RECT dialog = os::window_rect(target.window("对话框")).value();
    EXPECT_EQ(win::recipient_of_press({dialog.left + 50, dialog.top + 50}), Recipient::Target);
    // Cleared before the input box is made, so that the box is shown to count as the target even
    // with no target window set.
    state::TARGET_HWND = nullptr;

    const auto context = std::make_shared<actions::ActionContext>(
        std::make_shared<win::InputDriver>(), nullptr, nullptr, config::CoordinateProfile());
    HWND box = overlays::create_floating_input(
                   overlays::create_function_input(context, DialogKind::Jisuan))
                   .value();
    overlays::show_floating_input_at(box, 100, 100);
    os::pump_messages();
    EXPECT_EQ(win::recipient_of_window(box), Recipient::Target);
    overlays::destroy_floating_input(box);
    // The flag is global and would otherwise carry over into later tests.
    state::OVERLAY_ACTIVE = false;
}

// The two answers are independent: "板件/前板" is a button and has no mode, yet its second segment is
// still returned. "柜体/宽度/其余" shows that segments after the second are dropped, and "柜体纹理" that a
// name without a slash yields neither.
TEST(HotkeyFunctions, FormulaNamesGiveAModeAndAPrefill) {
    using enum overlays::FormulaMode;
    const struct {
        const char* function;
        std::optional<overlays::FormulaMode> mode;
        std::string_view prefill;
    } cases[] = {
        {"空间/前基准", Space, "前基准"},    {"板件/多选偏移", Plate, "偏移"},
        {"柜体/宽度/其余", Cabinet, "宽度"}, {"柜体/", Cabinet, ""},
        {"板件/前板", std::nullopt, "前板"}, {"柜体纹理", std::nullopt, ""},
    };
    for (const auto& [function, mode, prefill] : cases) {
        EXPECT_EQ(formula_mode_of(function), mode) << function;
        EXPECT_EQ(formula_prefill_of(function), prefill) << function;
    }
}

// Times are passed in rather than waited for, so the limit can be tested to the millisecond.
TEST(EscPending, APressIsSingleOrHalfOfADoubleButNeverBoth) {
    const Clock::time_point start;
    EscPending esc;
    EXPECT_FALSE(esc.completes_double_press(start));
    EXPECT_TRUE(esc.completes_double_press(start + 249ms));
    // The pair has used up both presses, so none is left to be taken as a single one.
    EXPECT_FALSE(esc.take_single_press());

    // A third press begins anew, and one that comes too late does not pair with it.
    EXPECT_FALSE(esc.completes_double_press(start + 300ms));
    // 550 - 300 is exactly 250 ms, which is too late. This press replaces the one at 300 ms as the
    // pending one.
    EXPECT_FALSE(esc.completes_double_press(start + 550ms));
    EXPECT_TRUE(esc.take_single_press());
    // Only 10 ms after the last press, but that one has already been taken, so this is a first
    // press again.
    EXPECT_FALSE(esc.completes_double_press(start + 560ms));
}

// A click needs two points, the menu and the entry in it, and both must be among the named
// coordinates.
TEST(MenuItems, OperatorsCanCaptureEveryPointThatTheyClick) {
    std::set<std::string_view> listed;
    for (const auto& row : config::named_coordinates()) {
        // insert reports false in second when the name was already there.
        EXPECT_TRUE(listed.insert(row.name).second) << row.name << " is listed twice";
    }
    for (const auto& item : menu_items()) {
        EXPECT_TRUE(listed.contains(item.coordinate) && listed.contains(item.menu)) << item.name;
    }
}

}  // namespace
}  // namespace velka::runner
