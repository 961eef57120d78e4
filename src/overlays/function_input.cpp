/*
 * Offers the names of panel operations by letter, computes arithmetic, and on submit either starts
 * the named operation or computes the text. Operations run on a detached thread, as they may sleep
 * between clicks and would hold up the box. A second thread compares the time of the last key with
 * the idle limit and posts a message to the window, which returns through on_notify as a submit.
 * That thread shares the stop flag and the key time with the mode, while the cycles and offered
 * names are used by the mode's own methods alone.
 */
#include "overlays/function_input.hpp"

#include <algorithm>
#include <map>

#include "actions/action_context.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "base/thread.hpp"
#include "formula/attributes.hpp"
#include "formula/expression.hpp"

namespace velka::overlays {
namespace {

using actions::ActionContext;

constexpr auto IDLE_LIMIT = 12s;
// The limit is checked only this often, so the submission can come about half a second after it
// has passed.
constexpr auto IDLE_CHECK_INTERVAL = 500ms;
constexpr WPARAM IDLE_NOTIFICATION = 1;
// Waited after each click that changes the toolbar, before the next click relies on it.
constexpr auto TOOLBAR_PAUSE = 200ms;

// In the order of DialogKind.
constexpr std::string_view TITLES[] = {"功能", "对齐", "计算"};
constexpr std::string_view PLAIN_CHARS = "0123456789|+-*/().";
// The letters that cycle names as they are typed. E has names as well, but typing it cycles none.
constexpr std::string_view CYCLE_LETTERS = "QWASDZ";

// For each key, the names that it enters in turn.
const std::map<std::string, std::vector<std::string>> NAMES_BY_KEY = {
    {"Q", {"前边-前面", "前边-后面"}},
    {"W", {"顶边-顶面", "顶边-底面"}},
    {"E", {"后边-前面", "后边-后面"}},
    {"A", {"左边-左面", "左边-右面"}},
    {"S", {"底边-顶面", "底边-底面"}},
    {"D", {"右边-左面", "右边-右面"}},
    {"Z", {"箭头左", "箭头右", "门开合", "抽屉开合"}},
    {"Alt",
     {"前边-前面", "前边-后面", "后边-前面", "后边-后面", "左边-左面", "左边-右面", "右边-左面",
      "右边-右面", "顶边-顶面", "顶边-底面", "底边-顶面", "底边-底面", "箭头左", "箭头右",
      "板件纹理", "柜体纹理"}},
};

// The alignment buttons lie at the far end of the panel toolbar.
Result<> align(std::string_view name, ActionContext& context) {
    // Each step depends on the one before, so the first failure ends the operation and its error
    // is the one reported.
    if (auto opened = context.click_named_coordinate("菜单_板件"); !opened) return opened;
    sleep_for(TOOLBAR_PAUSE);
    if (auto scrolled = context.click_arrow("箭头右"); !scrolled) return scrolled;
    sleep_for(TOOLBAR_PAUSE);
    return context.click_named_coordinate(name);
}

Result<> scroll(std::string_view name, ActionContext& context) {
    return context.click_arrow(name);
}

// Succeeds once the shortcut is sent; whether the doors moved is not checked.
Result<> toggle_doors(std::string_view name, ActionContext& context) {
    context.driver().send_key_combo(VK_SHIFT, 'K');
    print_line("[func] {} → Shift+K", name);
    return {};
}

Result<> toggle_drawers(std::string_view name, ActionContext& context) {
    context.driver().send_key_combo(VK_CONTROL, 'K');
    print_line("[func] {} → Ctrl+K", name);
    return {};
}

Result<> reset_keyboard(std::string_view name, ActionContext& /*context*/) {
    print_line("[func] {}（未实现）", name);
    return {};
}

struct Operation {
    std::string_view name;
    Result<> (*run)(std::string_view name, ActionContext& context);
};

constexpr Operation OPERATIONS[] = {
    {"前边-前面", align},         {"前边-后面", align},         {"后边-前面", align},
    {"后边-后面", align},         {"左边-左面", align},         {"左边-右面", align},
    {"右边-左面", align},         {"右边-右面", align},         {"顶边-顶面", align},
    {"顶边-底面", align},         {"底边-顶面", align},         {"底边-底面", align},
    {"箭头左", scroll},           {"箭头右", scroll},           {"门开合", toggle_doors},
    {"抽屉开合", toggle_drawers}, {"重置键盘", reset_keyboard},
};

// A beginning is enough here, while execute_function wants the whole text to be the name. A name
// with something behind it is therefore reported as unknown and not computed.
bool begins_with_operation(std::string_view text) {
    return std::ranges::any_of(
        OPERATIONS, [&](const Operation& operation) { return text.starts_with(operation.name); });
}

Result<> execute_function(std::string_view name, ActionContext& context) {
    const auto* const operation = std::ranges::find(OPERATIONS, name, &Operation::name);
    if (operation == std::end(OPERATIONS)) return fail("未知功能命令: {}", name);
    return operation->run(name, context);
}

// The name is taken by value and moved into the thread along with the context, since the submitted
// text is only a view that need not last as long as the operation. The same report serves twice:
// for a thread that did not start and for an operation that failed.
void start_function(std::string name, std::shared_ptr<ActionContext> context) {
    const auto report = [](const Result<>& outcome) {
        if (!outcome) print_line("[func] ❌ {}", outcome.error());
    };
    report(start_detached("velka-func",
                          [report, name = std::move(name), context = std::move(context)] {
                              report(execute_function(name, *context));
                          }));
}

// What cannot be computed stays as it is. Either way the whole text goes onto the clipboard.
std::string evaluate_last_segment(std::string_view text) {
    // Equals signs go even if nothing is computed afterwards. "箭头左|12+3=" becomes "箭头左|15", with
    // the earlier segments kept.
    auto segment = replace_all(formula::last_segment(text), "=", "");
    if (formula::only_expression_chars(segment)) {
        const auto value = formula::evaluate_expression(segment);
        if (value) segment = formula::format_formula_number(*value);
    }
    auto line = formula::replace_last_segment(text, segment);
    win::set_clipboard_text(line);
    return line;
}

class FunctionInput final : public InputMode {
public:
    FunctionInput(std::shared_ptr<ActionContext> context, DialogKind kind)
        : context_(std::move(context)), kind_(kind) {
        // This counts as a press of Z, so the first Z typed replaces "箭头左" with "箭头右" instead of
        // adding a second name.
        if (kind == DialogKind::Gongneng) initial_text_ = cycle_function_name("Z", "");
    }
    // Lets the watching thread end soon after the box is gone, instead of waiting out the idle
    // limit.
    ~FunctionInput() override { closed_.stop(); }

    [[nodiscard]] std::string title() const override {
        return std::string(TITLES[static_cast<int>(kind_)]);
    }
    [[nodiscard]] TitleColor mode() const override {
        return is_calculator() ? TitleColor::Blue : TitleColor::Green;
    }
    [[nodiscard]] std::optional<std::string> initial_text() const override { return initial_text_; }

    // The time is stored first, so even a character that is swallowed puts off the idle
    // submission.
    CharOutcome on_char(char32_t character, std::string_view text) override {
        *last_key_time_ = Clock::now();
        if (is_control_char(character)) return {CharOutcome::Pass};
        if (formula::is_compute_char(character)) {
            return {CharOutcome::Replace, evaluate_last_segment(text)};
        }
        // Upper case, as the keys of NAMES_BY_KEY are. In the calculator the letters skip the
        // cycle and are swallowed below.
        const auto key = to_upper(to_utf8(std::u32string(1, character)));
        if (!is_calculator() && contains(CYCLE_LETTERS, key)) {
            return {CharOutcome::Replace, cycle_function_name(key, text)};
        }
        return {contains(PLAIN_CHARS, key) ? CharOutcome::Pass : CharOutcome::Consumed};
    }

    KeyOutcome on_special_key(SpecialKey key, UINT virtual_key, std::string_view text) override {
        *last_key_time_ = Clock::now();
        // Alt has no SpecialKey of its own, so it is told by its virtual key before the switch
        // would let it pass.
        if (virtual_key == VK_MENU) return {KeyOutcome::Replace, cycle_function_name("Alt", text)};
        switch (key) {
        case SpecialKey::Enter:
            return {KeyOutcome::Submit};
        case SpecialKey::Escape:
            return {KeyOutcome::Close};
        case SpecialKey::Space:
            return {KeyOutcome::Replace, evaluate_last_segment(text)};
        default:
            return {KeyOutcome::Pass};
        }
    }

    void on_submit(std::string_view text) override {
        text = trim(text);
        if (text.empty()) return;
        if (is_calculator()) {
            print_line("[func/jisuan] {} → {}", text, evaluate_last_segment(text));
        } else if (begins_with_operation(text)) {
            print_line("[func] 执行命令: {}", text);
            start_function(std::string(text), context_);
        } else {
            // The box is closed by now, so the result is seen only in the log line and on the
            // clipboard.
            print_line("[func] 计算: {} → {}", text, evaluate_last_segment(text));
        }
    }

    [[nodiscard]] std::vector<std::string> candidates() const override { return offered_names_; }

    CandidateResult apply_candidate(std::string_view candidate, std::string_view /*text*/,
                                    std::size_t /*caret*/) override {
        // The chosen name is submitted alone, and whatever else the box held is dropped.
        return {.submit = true, .text = std::string(candidate)};
    }

    void on_window_created(HWND window) override {
        // The thread captures copies and not this object, so it may outlast the mode. If it cannot
        // be started, the box merely never submits by itself.
        std::ignore = start_detached(
            "velka-func-timeout", [window, closed = closed_, last_key_time = last_key_time_] {
                while (!closed.wait_for(IDLE_CHECK_INTERVAL)) {
                    if (Clock::now() - last_key_time->load() < IDLE_LIMIT) continue;
                    // Posted, not called, because the mode belongs to the box's thread. One
                    // message is enough, so the thread ends after it.
                    PostMessageW(window, NOTIFY_MODE_MESSAGE, IDLE_NOTIFICATION, 0);
                    return;
                }
            });
    }

    KeyOutcome on_notify(WPARAM wparam, LPARAM /*lparam*/) override {
        if (wparam != IDLE_NOTIFICATION) return {KeyOutcome::Pass};
        print_line("[func] ⏰ 超时自动执行");
        // Has the same effect as Enter: a function dialog left untouched runs the name it opened
        // with.
        return {KeyOutcome::Submit};
    }

private:
    // Kept for each key apart. Until the first press there is no last name, which equals no
    // segment, so nothing is replaced.
    struct CycleState {
        std::size_t index = 0;
        std::optional<std::string> last_name;
    };

    [[nodiscard]] bool is_calculator() const { return kind_ == DialogKind::Jisuan; }

    // Appends the key's next name, or puts it in place of its previous one at the end of the text.
    std::string cycle_function_name(const std::string& key, std::string_view text) {
        offered_names_ = NAMES_BY_KEY.at(key);
        auto& cycle = cycles_[key];
        // The index only grows and is wrapped on reading: Q gives "前边-前面", "前边-后面", then "前边-前面"
        // again.
        const auto& name = offered_names_[cycle.index++ % offered_names_.size()];
        // Stores the new name and compares the previous one in a single step. If the text no
        // longer ends in that previous name, the new one is appended.
        const bool replaces = std::exchange(cycle.last_name, name) == formula::last_segment(text);
        return replaces ? formula::replace_last_segment(text, name)
                        : formula::append_segment(text, name);
    }

    std::shared_ptr<ActionContext> context_;
    DialogKind kind_;
    std::optional<std::string> initial_text_;
    std::map<std::string, CycleState> cycles_;
    std::vector<std::string> offered_names_;

    // Shared with the thread that watches for idleness.
    StopFlag closed_;
    // Atomic, as the box's thread writes it while the watcher reads it. It starts at creation, so
    // the limit also runs when no key is ever pressed.
    std::shared_ptr<std::atomic<Clock::time_point>> last_key_time_ =
        std::make_shared<std::atomic<Clock::time_point>>(Clock::now());
};

}  // namespace

std::unique_ptr<InputMode> create_function_input(std::shared_ptr<ActionContext> context,
                                                 DialogKind kind) {
    return std::make_unique<FunctionInput>(std::move(context), kind);
}

}  // namespace velka::overlays
