#include <gmock/gmock.h>

#include "base/json.hpp"
#include "base/text.hpp"
#include "mouse/config.hpp"
#include "mouse/detector.hpp"

namespace velka::mouse {
namespace {

using enum GestureKind;

// "+L 120ms +R -R -L": L, R, M, 1 and 2 are the buttons, small letters are keys. The detector sees
// the time at the end of every pause.
Gestures play(std::string_view script, const MouseConfig& config, const Situation& situation) {
    GestureDetector detector;
    detector.set_config(config);
    Clock::time_point now;
    const auto step = [&](std::string_view word) {
        if (word.ends_with("ms")) {
            now += Millis(parse_number<int>(word.substr(0, word.size() - 2)).value());
            return detector.on_time(now);
        }
        const bool down = word[0] == '+';
        const auto button = std::string_view("LRM12").find(word[1]);
        if (button == std::string_view::npos) {
            return detector.on_key({now, static_cast<std::uint32_t>(word[1] - 'a' + 'A'), down});
        }
        return detector.on_button({now, static_cast<state::MouseButton>(button), down}, situation);
    };

    Gestures all;
    for (const auto word : split(script, " "))
        std::ranges::copy(step(word), std::back_inserter(all));
    return all;
}

TEST(GestureDetector, RecognisesEveryGesture) {
    const MouseGesture down{LeftOrRightDown};
    const MouseConfig enter{.right_enter_enabled = true};
    const MouseConfig middle{.middle_mode_enabled = true};
    const MouseConfig x2{.x2_middle_mode = true};
    const struct {
        const char* script;
        Gestures expected;
        MouseConfig config;
        Situation situation;
    } cases[] = {
        {"+L 1999ms +R -R -L", {down, down, {ChordLeftRight}, {LeftUp}}},
        {"+R 100ms +L", {down, down, {ChordRightLeft}}},
        {"+L 2000ms +R", {down, down}},
        {"+L -L +R -R", {down, {LeftUp}, down}},
        {"+L +L", {down}},
        {"-L -R -M -1 -2", {{LeftUp}}, {.middle_threshold = 11}},
        {"+L +R", {down, down}, {}, {.chord_pending = true}},
        {"+L", {down}, {}, {.alt_down = true, .chord_pending = true}},
        {"+L +R -R", {down, {AltLeft}, down, {AltRight}}, enter, {.alt_down = true}},
        {"+R 199ms -R", {down, {RightEnter}}, enter},
        {"+R 200ms -R", {down}, enter},
        {"+R -R", {down}, enter, {.right_click_consumed = true}},
        {"+1 199ms -1", {{X1Short}}},
        {"+1 200ms 300ms -1 +1 -1", {{X1Long}, {X1Short}}},
        {"+2 400ms -2", {{X2Short}}, {.x2_long_threshold = 0.5}},
        {"+2 200ms +w -w 300ms -2", {{X2Long}}},
        {"+2 200ms +w 199ms -w +d 150ms +d 50ms -d +z -z -2 +w -w",
         {{X2MiddleModeOn}, {ComboShort, 'w'}, {ComboLong, 'd'}, {X2MiddleModeOff}},
         x2},
        {"+2 +w 200ms -w", {{X2MiddleModeOn}}, x2},
        {"+2 200ms +w -2 +2 200ms -w", {{X2MiddleModeOn}, {X2MiddleModeOff}, {X2MiddleModeOn}}, x2},
        {"+M 1000ms -M", {}, middle},
        {"+M 1001ms +q -q 9000ms -M", {{MiddleModeOn}, {ComboShort, 'q'}, {MiddleModeOff}}, middle},
        {"+M -M", {}, {.middle_threshold = 10}},
        {"+M 20000ms -M", {{MiddleShort}}, {.middle_threshold = 10.5}},
    };
    for (const auto& [script, expected, config, situation] : cases) {
        EXPECT_EQ(play(script, config, situation), expected) << script;
    }
}

MouseConfig parsed(std::string_view text) {
    return parse_mouse_config(parse_json(text).value());
}

TEST(MouseConfig, IntervalChoosesTheMode) {
    EXPECT_TRUE(parsed(R"({"鼠标状态监听间隔": 0.02})").hook_mode());
    EXPECT_FALSE(parsed(R"({"鼠标状态监听间隔": 0.021})").hook_mode());
    EXPECT_EQ(parsed(R"({"鼠标状态监听间隔": 0.001})").poll_interval(), 0.005);
    for (const auto* text : {"null", "[]", R"({"鼠标状态监听间隔": 0})",
                             R"({"鼠标状态监听间隔": -1})", R"({"鼠标状态监听间隔": "0.01"})"}) {
        EXPECT_EQ(parsed(text).listen_interval, 0.05) << text;
    }
}

TEST(MouseConfig, MenuWaitHasAFloor) {
    EXPECT_EQ(parsed("{}").menu_wait(), 100ms);
    EXPECT_EQ(parsed(R"({"左键时间阈值": 0.011})").menu_wait(), 11ms);
    EXPECT_EQ(parsed(R"({"左键时间阈值": -3})").menu_wait(), 10ms);
}

TEST(MouseConfig, SwitchesNeedTheirExactValue) {
    const auto on = parsed(R"({"右键回车方式": "发送消息", "X2按钮功能": "中键模式",
                               "启用右键回车功能": true, "启用中键模式功能": true})");
    EXPECT_TRUE(on.enter_by_message && on.x2_middle_mode && on.right_enter_enabled &&
                on.middle_mode_enabled);
    const auto off = parsed(R"({"右键回车方式": "发送消息 ", "X2按钮功能": "对齐对话框",
                                "启用右键回车功能": 1, "启用中键模式功能": "true"})");
    EXPECT_FALSE(off.enter_by_message || off.x2_middle_mode || off.right_enter_enabled ||
                 off.middle_mode_enabled);
}

}  // namespace
}  // namespace velka::mouse
