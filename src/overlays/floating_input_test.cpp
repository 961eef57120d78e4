/*
 * Opens real boxes around formula and function modes, plays scripts of keys and characters into
 * their edit controls, and compares what is left. Each mode is wrapped so that a submission is
 * noted instead of carried out. A case thus ends in one of three ways: the box is still open and
 * its text counts, it closed, or it closed and submitted a line. Further tests cover the list's
 * place and clicks, the right button, and a box that closes while it is being shown.
 */
#include "overlays/floating_input.hpp"

#include <map>

#include <gtest/gtest.h>

#include "actions/action_context.hpp"
#include "base/text.hpp"
#include "config/coordinates.hpp"
#include "os/window.hpp"
#include "os/window_info.hpp"
#include "overlays/formula_input.hpp"
#include "overlays/function_input.hpp"
#include "state/flags.hpp"

// The real windows with their real modes, sent the messages that typing would bring.
namespace velka::overlays {
namespace {

const std::map<std::string_view, UINT> KEYS = {
    {"Enter", VK_RETURN}, {"Esc", VK_ESCAPE}, {"Space", VK_SPACE}, {"Up", VK_UP},
    {"Down", VK_DOWN},    {"Home", VK_HOME},  {"Del", VK_DELETE},
};

// Notes what the mode inside it would have been asked to carry out.
class Intercepted final : public InputMode {
public:
    Intercepted(std::unique_ptr<InputMode> inner, std::optional<std::string>& submitted)
        : inner_(std::move(inner)), submitted_(submitted) {}

    [[nodiscard]] std::string title() const override { return inner_->title(); }
    [[nodiscard]] TitleColor mode() const override { return inner_->mode(); }
    [[nodiscard]] std::optional<std::string> initial_text() const override {
        return inner_->initial_text();
    }
    [[nodiscard]] std::vector<std::string> candidates() const override {
        return inner_->candidates();
    }
    CharOutcome on_char(char32_t character, std::string_view text) override {
        return inner_->on_char(character, text);
    }
    KeyOutcome on_special_key(SpecialKey key, UINT code, std::string_view text) override {
        return inner_->on_special_key(key, code, text);
    }
    CandidateResult apply_candidate(std::string_view candidate, std::string_view text,
                                    std::size_t caret) override {
        return inner_->apply_candidate(candidate, text, caret);
    }
    // The inner mode never hears of the submission, so no action runs. The string belongs to the
    // fixture and can be read after the box and its mode are gone.
    void on_submit(std::string_view text) override { submitted_ = text; }

private:
    std::unique_ptr<InputMode> inner_;
    std::optional<std::string>& submitted_;
};

class FloatingInputTest : public testing::Test {
protected:
    // This runs before the fields are destroyed, so the box goes while `submitted`, to which its
    // mode refers, still exists. A null handle or a box already closed does no harm.
    ~FloatingInputTest() override { destroy_floating_input(box); }

    void open(std::unique_ptr<InputMode> mode) {
        // Tables of cases open one box after another in the same fixture, so the last box and its
        // submission are cleared first.
        destroy_floating_input(box);
        submitted.reset();
        box = create_floating_input(std::make_unique<Intercepted>(std::move(mode), submitted))
                  .value();
        show_floating_input_at(box, 100, 100);
    }

    // Words are the names of keys, or else characters to type. Each is the operator's, without the
    // tag of Velka's own input, which the box's own Alt tap leaves as the thread's last.
    void play(std::string_view script) const {
        for (const auto word : split(script, " ")) {
            SetMessageExtraInfo(0);
            if (word == "Alt") {
                SendMessageW(edit(), WM_SYSKEYDOWN, VK_MENU, 0);
            } else if (KEYS.contains(word)) {
                // Sent straight to the control, without TranslateMessage, so no WM_CHAR follows: a
                // Space or Enter here is the key alone.
                SendMessageW(edit(), WM_KEYDOWN, KEYS.at(word), 0);
            } else {
                for (const wchar_t unit : to_wide(word)) SendMessageW(edit(), WM_CHAR, unit, 0);
            }
        }
    }

    [[nodiscard]] std::string outcome() const {
        // Also true of a box that was never made, which reads as closed.
        if (!IsWindow(box)) return submitted ? "submitted " + *submitted : "closed";
        wchar_t text[256];
        GetWindowTextW(edit(), text, std::size(text));
        return to_utf8(text);
    }

    [[nodiscard]] HWND edit() const { return GetWindow(box, GW_CHILD); }
    static HWND list() { return FindWindowW(L"VelkaFloatingList", nullptr); }

    std::shared_ptr<actions::ActionContext> context = std::make_shared<actions::ActionContext>(
        std::make_shared<win::InputDriver>(), nullptr, nullptr, config::CoordinateProfile());
    HWND box = nullptr;
    std::optional<std::string> submitted;
};

TEST_F(FloatingInputTest, EditsAFormulaLine) {
    // Steps worth following: in 2*300 Space Space the first Space computes 600 and the second
    // submits 宽度|600. In zz Enter Enter the first Enter takes the list's row, which closes the
    // list, and the second submits. Of 1b(,２+2 just 1, + and 2 stay in the line.
    const struct {
        std::string_view start;
        std::string_view script;
        std::string_view outcome;
    } cases[] = {
        {"", "WaW", "上延|左延|"},
        {"5", "q", "5|缩进|"},
        {"", "1b(,２+2", "1+2"},
        {"宽度|", "zzzz", "宽度|-0.1"},
        {"宽度|", "zzzzx", "宽度|-0.1|20"},
        {"宽度|", "z Up Enter", "宽度|1"},
        {"宽度|", "zz Enter Enter", "submitted 宽度|0.1"},
        {"宽度|", "z Esc", "宽度|-0.1"},
        {"1|", "z Home 7 q", "71|-0.1|缩进|"},
        {"宽度|", "3+4=", "宽度|7"},
        {"宽度|", "=3+`", "宽度|3+"},
        {"宽度|(1+2)*3", "=", "宽度|9"},
        {"宽度|600", "Esc", "宽度|"},
        {"宽度|深度", "Esc", "宽度|"},
        {"600", "Esc", ""},
        {"600", "Esc Esc", "closed"},
        {"宽度|", "Esc", "closed"},
        {"宽度|abc", "Esc", "closed"},
        {"宽度|", "Space", "submitted 宽度|"},
        {"宽度|", "2*300 Space Space", "submitted 宽度|600"},
        {"宽度|", "2*300= w Space", "宽度|600|上延|600"},
    };
    for (const auto& [start, script, expected] : cases) {
        // The context is shared by all the cases, so a result computed in one must not be there
        // for the next.
        context->last_formula_result.set(std::nullopt);
        open(create_formula_input(context, FormulaMode::Plate));
        set_floating_input_text(box, start);
        play(script);
        EXPECT_EQ(outcome(), expected) << start << " then " << script;
    }
}

TEST_F(FloatingInputTest, ValueLettersFollowTheProfileAndNameLettersTheMode) {
    config::CoordinateProfile profile;
    // Two presses of z end on this profile's 5, while x, whose pattern is empty here, still gives
    // -20.
    profile.cycle_patterns = {{"z", {"四", "5"}}, {"x", {}}};
    context->replace_coordinates(profile);
    open(create_formula_input(context, FormulaMode::Cabinet));
    play("aezzsx");
    EXPECT_EQ(outcome(), "宽度|5|深度|-20");
}

TEST_F(FloatingInputTest, CyclesFunctionsAndComputes) {
    using enum DialogKind;
    // In Duiqi, qq ends on 前边-后面 and the list's selection goes with the text: Enter submits that
    // row, and Down Enter the one it moves to, 前边-前面. With Esc Esc the first hides the list and
    // the second closes the box. A division by zero leaves 1/0 as typed.
    const struct {
        DialogKind kind;
        std::string_view script;
        std::string_view outcome;
    } cases[] = {
        {Gongneng, "Enter", "submitted 箭头左"},
        {Gongneng, "zz Enter", "submitted 门开合"},
        {Gongneng, "Esc Esc", "closed"},
        {Gongneng, "|1/3·", "箭头左|0.33"},
        {Duiqi, "qq Enter", "submitted 前边-后面"},
        {Duiqi, "qq Down Enter", "submitted 前边-前面"},
        {Duiqi, "qqqaa", "前边-前面|左边-右面"},
        {Duiqi, "q1q", "前边-前面1|前边-后面"},
        {Duiqi, "q Home Del 123 q", "123边-前面|前边-后面"},
        {Duiqi, "e", ""},
        {Duiqi, "Alt Alt Alt", "后边-前面"},
        {Duiqi, "Alt Up Enter", "submitted 柜体纹理"},
        {Jisuan, "q(1+2)*12 Space", "36"},
        {Jisuan, "1/0=", "1/0"},
    };
    for (const auto& [kind, script, expected] : cases) {
        open(create_function_input(context, kind));
        play(script);
        EXPECT_EQ(outcome(), expected) << script;
    }
}

TEST_F(FloatingInputTest, TheListFollowsTheBoxAndTakesClicks) {
    open(create_function_input(context, DialogKind::Gongneng));
    play("|123456789012345678901234567890");
    // The move sends WM_MOVE to the box, which makes the list follow.
    SetWindowPos(box, nullptr, 300, 200, 0, 0, SWP_NOSIZE);
    const RECT rect = os::window_rect(list()).value();
    // The long line must have widened the box, and the list must end at the same right edge.
    EXPECT_GT(rect.right, 300 + 222);
    EXPECT_EQ(rect.right, os::window_rect(box)->right);
    // The box's top is at 200, so the list begins 28 pixels below it.
    EXPECT_EQ(rect.top, 228);
    EXPECT_EQ(GetFocus(), edit());

    // The click is at y = 77, within the fourth row if rows are 24 pixels high, so the row index
    // is 3.
    SendMessageW(list(), WM_LBUTTONDOWN, 0, MAKELPARAM(10, 3 * 24 + 5));
    // The list posts the click to the box, so nothing is submitted until the messages are pumped.
    os::pump_messages();
    EXPECT_EQ(outcome(), "submitted 抽屉开合");
    EXPECT_EQ(list(), nullptr);
}

TEST_F(FloatingInputTest, ARightClickSubmitsButTheOpeningButtonIsNoClick) {
    state::RIGHT_BUTTON_HELD = true;
    open(create_formula_input(context, FormulaMode::Space));
    EXPECT_TRUE(state::RIGHT_CLICK_CONSUMED);
    state::RIGHT_BUTTON_HELD = false;

    play("18");
    // Longer than the 300 ms after the making of the box during which a release is ignored.
    sleep_for(350ms);
    SendMessageW(edit(), WM_RBUTTONUP, 0, 0);
    EXPECT_EQ(outcome(), "submitted 18");
}

TEST_F(FloatingInputTest, SurvivesBeingClosedWhileItIsShown) {
    box = create_floating_input(create_function_input(context, DialogKind::Gongneng)).value();
    // Emptying the queue first leaves WM_CLOSE near its front, so that it is dispatched within
    // show_floating_input_at, while the box is taking the foreground. The rest of that call, and
    // the text set after it, must then cope with a box that is gone.
    os::pump_messages();
    PostMessageW(box, WM_CLOSE, 0, 0);
    show_floating_input_at(box, 100, 100);
    set_floating_input_text(box, "gone");
    EXPECT_EQ(outcome(), "closed");
    EXPECT_EQ(list(), nullptr);
}

}  // namespace
}  // namespace velka::overlays
