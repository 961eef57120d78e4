#include "config/json_record.hpp"

#include <algorithm>
#include <limits>
#include <set>

#include "base/files.hpp"
#include "base/text.hpp"
#include "os/door.hpp"

namespace velka::config {
namespace {

// A parsed value has lost the repetition, so this goes over the text, which must be valid JSON.
std::optional<std::string> find_repeated_field(std::string_view text,
                                               std::initializer_list<std::string_view> fields) {
    std::optional<std::string> repeated;
    std::set<std::string> seen;
    std::string outer_key;
    const auto on_event = [&](int depth, Json::parse_event_t event, const Json& value) {
        if (event != Json::parse_event_t::key || depth > 2 || repeated) return true;
        const auto& key = value.get_ref<const std::string&>();
        if (depth == 1) outer_key = key;
        const auto field = depth == 1 ? key : outer_key + "." + key;
        const bool is_named = std::ranges::find(fields, field) != fields.end();
        if (is_named && !seen.insert(field).second) repeated = key;
        return true;
    };
    std::ignore = Json::parse(text, on_event, false);
    return repeated;
}

}  // namespace

Result<std::string> read_text_file(const fs::path& path) {
    auto text = os::read_in_folder(path);
    if (text && !is_valid_utf8(*text)) return fail(ErrorKind::Io, "文件不是有效的 UTF-8 文本");
    return text;
}

Result<Json> parse_record(std::string_view text, std::initializer_list<std::string_view> fields) {
    auto record = parse_json(text);
    if (!record) return record;
    if (const auto repeated = find_repeated_field(text, fields)) {
        return fail(ErrorKind::Json, "duplicate field `{}`", *repeated);
    }
    return record;
}

Failure fail_to_parse(const fs::path& path, const CommonError& error) {
    return fail(ErrorKind::Config, "解析 {} 失败: {}", path_text(path), error.detail);
}

RecordReader::RecordReader(const Json& object) : object_(object) {
    if (!object.is_object()) fault_ = CommonError{ErrorKind::Json, "expected an object"};
}

void RecordReader::require(std::string_view key) {
    if (!object_.contains(key)) reject("missing field", key);
}

void RecordReader::reject(std::string_view fault, std::string_view key) {
    if (!fault_) fault_ = CommonError{ErrorKind::Json, fmt::format("{} `{}`", fault, key)};
}

std::optional<bool> as_bool(const Json& value) {
    if (!value.is_boolean()) return std::nullopt;
    return value.get<bool>();
}

std::optional<int> as_int(const Json& value) {
    if (!value.is_number_integer()) return std::nullopt;
    // As a double even the largest unsigned value keeps its sign.
    const auto number = value.get<double>();
    using Limits = std::numeric_limits<int>;
    if (number < Limits::min() || number > Limits::max()) return std::nullopt;
    return static_cast<int>(number);
}

std::optional<double> as_number(const Json& value) {
    if (!value.is_number()) return std::nullopt;
    return value.get<double>();
}

std::optional<std::string> as_text(const Json& value) {
    if (!value.is_string()) return std::nullopt;
    return value.get<std::string>();
}

std::optional<Json> as_array(const Json& value) {
    if (!value.is_array()) return std::nullopt;
    return std::make_optional(value);
}

std::optional<Json> as_object(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    return std::make_optional(value);
}

}  // namespace velka::config
