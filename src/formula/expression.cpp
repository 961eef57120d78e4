#include "formula/expression.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "base/text.hpp"

namespace velka::formula {
namespace {

constexpr int MAX_NESTING = 256;
constexpr double INTEGER_LIMIT = 1e15;
constexpr std::string_view NUMBER_CHARS = "0123456789.";

// Computes while it reads. `depth` counts the open parentheses and minus signs.
class ExprParser {
public:
    explicit ExprParser(std::string_view text) : text_(text) {}

    Result<double> parse_all() {
        auto value = parse_expr(0);
        skip_blanks();
        if (value && position_ < text_.size()) return fail("位置 {} 处有意外字符", position_);
        return value;
    }

private:
    Result<double> parse_expr(int depth) {
        auto sum = parse_term(depth);
        while (sum) {
            const bool adds = take('+');
            if (!adds && !take('-')) break;
            auto term = parse_term(depth);
            if (!term) return term;
            *sum += adds ? *term : -*term;
        }
        return sum;
    }

    Result<double> parse_term(int depth) {
        auto product = parse_factor(depth);
        while (product) {
            const bool multiplies = take('*');
            if (!multiplies && !take('/')) break;
            auto factor = parse_factor(depth);
            if (!factor) return factor;
            if (!multiplies && *factor == 0) return fail("除以零");
            *product = multiplies ? *product * *factor : *product / *factor;
        }
        return product;
    }

    Result<double> parse_factor(int depth) {
        while (take('+')) {
        }
        if (depth < MAX_NESTING && take('(')) {
            auto value = parse_expr(depth + 1);
            if (value && !take(')')) return fail("缺少右括号");
            return value;
        }
        if (depth < MAX_NESTING && take('-')) {
            auto value = parse_factor(depth + 1);
            if (value) *value = -*value;
            return value;
        }
        return parse_literal();
    }

    Result<double> parse_literal() {
        const auto end = std::min(text_.find_first_not_of(NUMBER_CHARS, position_), text_.size());
        if (end == position_) return fail("位置 {} 处期望数字", position_);
        const std::string run(text_.substr(position_, end - position_));
        position_ = end;
        if (run == "." || std::ranges::count(run, '.') > 1) {
            return fail("解析数字 '{}' 失败: invalid float literal", run);
        }
        // Unlike parse_number, this rounds what is out of range to infinity or zero.
        return std::strtod(run.c_str(), nullptr);
    }

    void skip_blanks() {
        position_ = std::min(text_.find_first_not_of(" \t", position_), text_.size());
    }

    bool take(char symbol) {
        skip_blanks();
        if (position_ == text_.size() || text_[position_] != symbol) return false;
        ++position_;
        return true;
    }

    std::string_view text_;
    std::size_t position_ = 0;
};

}  // namespace

Result<double> evaluate_expression(std::string_view text) {
    return ExprParser(text).parse_all();
}

std::string format_formula_number(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::abs(value) < INTEGER_LIMIT && value == std::trunc(value)) {
        return std::to_string(static_cast<std::int64_t>(value));
    }
    auto text = fmt::format("{:.2f}", value);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.ends_with('.')) text.pop_back();
    return text;
}

bool contains_operator(std::string_view text) {
    return text.find_first_of("+-*/") != std::string_view::npos;
}

bool only_expression_chars(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789+-*/(). ") == std::string_view::npos;
}

bool looks_like_expression(std::string_view text) {
    return contains_operator(text) && only_expression_chars(text);
}

std::optional<double> parse_value_expression(std::string_view text) {
    text = trim(text);
    auto value = parse_number<double>(text);
    if (!value && only_expression_chars(text)) {
        if (const auto computed = evaluate_expression(text)) value = *computed;
    }
    if (value && !std::isfinite(*value)) return std::nullopt;
    return value;
}

}  // namespace velka::formula
