#include "overlays/focused_input.hpp"

#include <algorithm>

#include "base/clock.hpp"
#include "base/text.hpp"
#include "formula/expression.hpp"
#include "win/input.hpp"
#include "win/uia_probe.hpp"

namespace velka::overlays {
namespace {

constexpr auto KEY_ARRIVAL_LIMIT = 200ms;
constexpr auto KEY_ARRIVAL_CHECK = 5ms;

// The focused control, for as long as the window in front is meant for the work at hand: the
// focus goes with it, and a control of another program is neither read nor written. Judged before
// the control is taken and again after, as the focus may move in between.
std::optional<win::UiaElement> focus_meant_for_work(const win::UiaProbe& uia) {
    if (!win::may_write_to_focus()) return std::nullopt;
    auto box = uia.focused_element();
    if (!box || !win::may_write_to_focus()) return std::nullopt;
    return box;
}

}  // namespace

void await_compute_key(const win::UiaProbe& uia) {
    const auto box = focus_meant_for_work(uia);
    const auto deadline = Clock::now() + KEY_ARRIVAL_LIMIT;
    while (box && Clock::now() < deadline) {
        const auto typed = to_code_points(box->text().value_or(""));
        if (std::ranges::any_of(typed, formula::is_compute_char)) return;
        sleep_for(KEY_ARRIVAL_CHECK);
    }
}

Result<std::string> evaluate_box_text(std::string_view text) {
    auto typed = to_code_points(text);
    while (!typed.empty() &&
           (is_white_space(typed.back()) || formula::is_compute_char(typed.back()))) {
        typed.pop_back();
    }
    const std::string expression(trim(to_utf8(typed)));
    if (expression.empty()) return fail("输入框内容为空");

    const bool has_digit = expression.find_first_of("0123456789") != std::string::npos;
    if (!has_digit || !formula::looks_like_expression(expression)) return fail("不是数学表达式");
    const auto value = formula::evaluate_expression(expression);
    if (!value) return fail("计算错误: {}", value.error());
    return formula::format_formula_number(*value);
}

Result<std::string> evaluate_focused_input(const win::UiaProbe& uia) {
    // One element for reading and writing: the focus may move in between, and what is written
    // is judged again as it is written.
    const auto box = focus_meant_for_work(uia);
    if (!box) return fail("焦点不在目标程序的窗口");
    const auto is_field = box->is_text_edit();
    if (!is_field) return fail("无法判断焦点是否在输入框");
    if (!*is_field) return fail("焦点不在输入框");
    auto result = evaluate_box_text(box->text().value_or(""));
    if (!result) return result;
    if (!win::may_write_to_focus()) return fail("焦点不在目标程序的窗口");
    if (!box->set_text(*result)) return fail("回写结果失败");
    return result;
}

}  // namespace velka::overlays
