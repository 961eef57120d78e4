// No typed line gives a value that could not be typed back.

#include "formula/expression.hpp"

#include <cmath>

#include "base/text.hpp"
#include "formula/attributes.hpp"
#include "fuzz.hpp"

using namespace velka;

void try_input(std::string_view bytes) {
    const auto text = to_valid_utf8(bytes);
    if (const auto value = formula::evaluate_expression(text); value && std::isfinite(*value)) {
        require(parse_number<double>(formula::format_formula_number(*value)).has_value());
    }
    require(std::isfinite(formula::parse_value_expression(text).value_or(0)));
    for (const auto& edit : formula::parse_formula_targets(text)) {
        require(std::isfinite(edit.value) && formula::find_attribute_field(edit.name) != nullptr);
    }
}
