#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

// The arithmetic that operators type: + - * /, signs and parentheses over decimal numbers.
namespace velka::formula {

// Positions in the error texts count bytes. Overflow gives an infinity and is no error.
Result<double> evaluate_expression(std::string_view text);

// The text typed back for a result: at most two decimals, no trailing zeros, never an exponent.
std::string format_formula_number(double value);

// "=", the backquote, and the dot that a Chinese input method makes of the backquote's key.
inline bool is_compute_char(char32_t character) {
    return character == '=' || character == '`' || character == U'·';
}

bool contains_operator(std::string_view text);
// Not empty, and nothing but digits, blanks and + - * / ( ) .
bool only_expression_chars(std::string_view text);
// Both of the above: there is something to compute, though it may be ill-formed.
bool looks_like_expression(std::string_view text);

// The finite value of a number (an exponent is allowed) or of an expression, white space aside.
std::optional<double> parse_value_expression(std::string_view text);

}  // namespace velka::formula
