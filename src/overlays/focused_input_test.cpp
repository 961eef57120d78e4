/*
 * Runs a table of box texts through evaluate_box_text and compares the result, or else the error
 * text, with the one expected, so changing the wording of a covered error breaks this test as
 * well.
 */
#include "overlays/focused_input.hpp"

#include <gtest/gtest.h>

namespace velka::overlays {
namespace {

TEST(FocusedInput, ComputesOnlyWhatIsPlainlyArithmetic) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {" 1200-18*2", "1164"},
        {"12+3 ==`·　", "15"},
        {"-5", "-5"},
        {" = ", "输入框内容为空"},
        {"15", "不是数学表达式"},
        {"abc+1", "不是数学表达式"},
        {"1=2+3", "不是数学表达式"},
        {"--", "不是数学表达式"},
        {"1/0=", "计算错误: 除以零"},
        {"  3+=", "计算错误: 位置 2 处期望数字"},
    };
    for (const auto& [text, expected] : cases) {
        const auto result = evaluate_box_text(text);
        EXPECT_EQ(result ? *result : result.error().text(), expected) << text;
    }
}

}  // namespace
}  // namespace velka::overlays
