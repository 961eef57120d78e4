#pragma once

#include <string>
#include <string_view>
#include <vector>

// A formula line, such as "宽度|深度|600", and the fields of the property bar that it names.
namespace velka::formula {

// The property bar's tabs, in the order in which a line is applied.
enum class AttributeGroup { Plate, Space, Cabinet };

struct AttributeField {
    std::string_view name;
    AttributeGroup group;
    // Named coordinates: the box that takes the value, and a button to click first, if any.
    std::string_view edit_box;
    std::string_view reference_button;
};

// Null for any text but the exact name of a field.
const AttributeField* find_attribute_field(std::string_view name);

struct AttributeEdit {
    AttributeGroup group;
    double value;
    std::string name;  // always that of an AttributeField

    bool operator==(const AttributeEdit&) const = default;
};

// The pieces between the bars, trimmed, without the empty ones.
std::vector<std::string> split_segments(std::string_view line);
// What follows the last bar, trimmed; it may be empty.
std::string_view last_segment(std::string_view line);
std::string replace_last_segment(std::string_view line, std::string_view segment);
// Puts a bar in between unless the line is empty or ends in one.
std::string append_segment(std::string_view line, std::string_view segment);

// A name takes the value written right after it, else the next one in the line, else the last one.
// Names whose value is ill-formed get none.
std::vector<AttributeEdit> parse_formula_targets(std::string_view line);

}  // namespace velka::formula
