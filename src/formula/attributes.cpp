#include "formula/attributes.hpp"

#include <algorithm>
#include <optional>

#include "base/text.hpp"
#include "formula/expression.hpp"

namespace velka::formula {
namespace {

using enum AttributeGroup;

constexpr AttributeField FIELDS[] = {
    {"缩进", Plate, "板件_缩进"},
    {"后延", Plate, "板件_后延"},
    {"上延", Plate, "板件_上延"},
    {"下延", Plate, "板件_下延"},
    {"左延", Plate, "板件_左延"},
    {"右延", Plate, "板件_右延"},
    {"偏移", Plate, "板件_偏移"},
    {"前基准", Space, "深度编辑框", "深度前基准"},
    {"后基准", Space, "深度编辑框", "深度后基准"},
    {"上空", Space, "高度编辑框", "高度上基准"},
    {"下空", Space, "高度编辑框", "高度下基准"},
    {"左空", Space, "宽度编辑框", "宽度左基准"},
    {"右空", Space, "宽度编辑框", "宽度右基准"},
    {"板厚", Cabinet, "板件厚度"},
    {"背厚", Cabinet, "背版厚度"},
    {"宽度", Cabinet, "尺寸宽度"},
    {"深度", Cabinet, "尺寸深度"},
    {"高度", Cabinet, "尺寸高度"},
};

// "宽度600" has both parts, "宽度" and "600" one each.
struct Segment {
    std::string_view name;
    std::string_view value;
};

Segment read_segment(std::string_view text) {
    if (only_expression_chars(text)) return {{}, text};
    const auto value_start = std::min(text.find_first_of("0123456789+-."), text.size());
    return {trim(text.substr(0, value_start)), text.substr(value_start)};
}

std::size_t last_segment_start(std::string_view line) {
    const auto bar = line.rfind('|');
    return bar == std::string_view::npos ? 0 : bar + 1;
}

}  // namespace

const AttributeField* find_attribute_field(std::string_view name) {
    const auto* const field = std::ranges::find(FIELDS, name, &AttributeField::name);
    return field == std::end(FIELDS) ? nullptr : field;
}

std::vector<std::string> split_segments(std::string_view line) {
    std::vector<std::string> segments;
    for (const auto piece : split(line, "|")) {
        if (const auto segment = trim(piece); !segment.empty()) segments.emplace_back(segment);
    }
    return segments;
}

std::string_view last_segment(std::string_view line) {
    return trim(line.substr(last_segment_start(line)));
}

std::string replace_last_segment(std::string_view line, std::string_view segment) {
    return std::string(line.substr(0, last_segment_start(line))).append(segment);
}

std::string append_segment(std::string_view line, std::string_view segment) {
    return fmt::format("{}{}{}", line, line.empty() || line.ends_with('|') ? "" : "|", segment);
}

std::vector<AttributeEdit> parse_formula_targets(std::string_view line) {
    std::vector<AttributeEdit> edits;
    std::vector<const AttributeField*> waiting;
    std::optional<double> last_value;
    const auto assign_waiting = [&](double value) {
        for (const auto* field : waiting) {
            edits.push_back({field->group, value, std::string(field->name)});
        }
        waiting.clear();
    };

    for (const auto& text : split_segments(line)) {
        const auto segment = read_segment(text);
        const auto* const field = find_attribute_field(segment.name);
        const auto value = parse_value_expression(segment.value);
        if (field && (value || segment.value.empty())) waiting.push_back(field);
        if (value) {
            assign_waiting(*value);
            last_value = value;
        } else if (only_expression_chars(text)) {
            waiting.clear();  // a mistyped value: a later one was not meant for them
        }
    }
    if (last_value) assign_waiting(*last_value);
    return edits;
}

}  // namespace velka::formula
