#include "overlays/focused_input.hpp"

#include <algorithm>

#include "base/clock.hpp"
#include "base/text.hpp"
#include "formula/expression.hpp"
#include "win/uia_probe.hpp"

namespace velka::overlays {
namespace {

constexpr auto KEY_ARRIVAL_LIMIT = 200ms;
constexpr auto KEY_ARRIVAL_CHECK = 5ms;

}  // namespace

void await_compute_key(const win::UiaProbe& uia) {
    const auto box = uia.focused_element();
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
    // One element for reading and writing: the focus may move in between.
    const auto box = uia.focused_element();
    if (!box || !box->is_text_edit()) return fail("焦点不在输入框");
    auto result = evaluate_box_text(box->text().value_or(""));
    if (result && !box->set_text(*result)) return fail("回写结果失败");
    return result;
}

}  // namespace velka::overlays
