#include <cmath>

#include <gtest/gtest.h>

#include "base/text.hpp"
#include "formula/attributes.hpp"
#include "formula/expression.hpp"

namespace velka::formula {
namespace {

struct Case {
    std::string text;
    std::string expected;
};

std::string outcome_of(std::string_view text) {
    const auto value = evaluate_expression(text);
    return value ? format_formula_number(*value) : value.error().text();
}

std::string nested(int depth) {
    return std::string(depth, '(') + "1" + std::string(depth, ')');
}

TEST(Expression, ComputesOrSaysWhereItWentWrong) {
    const Case cases[] = {
        {"1+2*3", "7"},
        {" ( 1\t+ 2 ) * 3 ", "9"},
        {"2-3-4", "-5"},
        {"8/4/2", "1"},
        {"-(-2)*++3*--1", "6"},
        {"5.+.5", "5.5"},
        {"1" + std::string(400, '0'), "inf"},
        {"", "位置 0 处期望数字"},
        {"3+", "位置 2 处期望数字"},
        {"3+*2", "位置 2 处期望数字"},
        {"1+２", "位置 2 处期望数字"},
        {"(1+2", "缺少右括号"},
        {"3 4", "位置 2 处有意外字符"},
        {"2(3)", "位置 1 处有意外字符"},
        {"1e3", "位置 1 处有意外字符"},
        {"1/(2-2)", "除以零"},
        {"1/-0", "除以零"},
        {".", "解析数字 '.' 失败: invalid float literal"},
        {"1+1.2.3", "解析数字 '1.2.3' 失败: invalid float literal"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(outcome_of(text), expected) << text;
}

TEST(Expression, RefusesNestingThatWouldOverflowTheStack) {
    EXPECT_EQ(outcome_of(nested(256)), "1");
    EXPECT_EQ(outcome_of(nested(257)), "位置 256 处期望数字");
    EXPECT_EQ(outcome_of(std::string(1'000'000, '-') + "1"), "位置 256 处期望数字");
    EXPECT_EQ(outcome_of(std::string(1'000'000, '+') + "1"), "1");
}

TEST(Expression, FormatsWithAtMostTwoDecimals) {
    const std::pair<double, std::string> cases[] = {
        {600, "600"},    {3.1, "3.1"},        {2.0 / 3, "0.67"},
        {0.125, "0.12"}, {99.999, "100"},     {0.001, "0"},
        {-0.001, "-0"},  {-0.0, "0"},         {1e15, "1000000000000000"},
        {NAN, "NaN"},    {-INFINITY, "-inf"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(format_formula_number(value), text);
}

TEST(Expression, AValueIsAlwaysFinite) {
    EXPECT_EQ(parse_value_expression("　1e3 "), 1000);
    EXPECT_EQ(parse_value_expression("(1+2)*3"), 9);
    for (const auto& text : std::vector<std::string>{"", "inf", "nan", "1e999", "1+\t2", "1/0",
                                                     std::string(400, '9'), nested(300)}) {
        EXPECT_EQ(parse_value_expression(text), std::nullopt) << text;
    }
}

TEST(FormulaLine, GivesEachNameItsValue) {
    const Case cases[] = {
        {"宽度|深度|600", "宽度=600 深度=600"},
        {"宽度600|深度 -700", "宽度=600 深度=-700"},
        {"　上空 ||缩进3*200", "上空=600 缩进=600"},
        {"宽度|(1+2)*3", "宽度=9"},
        {"600|宽度", "宽度=600"},
        {"宽度|abc|5", "宽度=5"},
        {"宽度|长度5", "宽度=5"},
        {"宽度|", ""},
        {"abc", ""},
        // A mistyped value never makes a name take somebody else's.
        {"宽度|6..0|深度|500", "深度=500"},
        {"深度|宽度6..0|500", "深度=500"},
        {"宽度|abc+|600", "宽度=600"},
        {"500|宽度|1/0", ""},
        {"宽度|*2", ""},
    };
    for (const auto& [line, expected] : cases) {
        std::vector<std::string> edits;
        for (const auto& edit : parse_formula_targets(line)) {
            edits.push_back(edit.name + "=" + number_text(edit.value));
        }
        EXPECT_EQ(join(edits, " "), expected) << line;
    }
}

}  // namespace
}  // namespace velka::formula
