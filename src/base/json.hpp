#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json_fwd.hpp"
#include "base/result.hpp"

// Reading and writing go through these, which never throw, and not through Json::parse or dump.
namespace velka {

// Strict JSON, nested at most 128 deep. Failures are of the kind Json.
Result<Json> parse_json(std::string_view text);
std::string compact_json(const Json& value);
// Two blanks of indent, no line feed at the end: the form of every file.
std::string pretty_json(const Json& value);

Result<Json> read_json_file(const std::filesystem::path& path);

// The member, or null when it is absent or `object` is no object; so calls can be nested.
const Json& member(const Json& object, std::string_view key);

// The member when it is there with that type.
std::optional<std::string> text_member(const Json& object, std::string_view key);
std::optional<bool> bool_member(const Json& object, std::string_view key);
std::optional<double> number_member(const Json& object, std::string_view key);
// 2.0 is not an integer.
std::optional<std::int64_t> integer_member(const Json& object, std::string_view key);
// The texts of an array; elements of other types are skipped.
std::optional<std::vector<std::string>> texts_member(const Json& object, std::string_view key);

}  // namespace velka
