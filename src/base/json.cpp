/*
 * Parses and writes JSON and reads typed members without throwing on a missing key or a wrong
 * type. Text passes checks for depth, byte-order mark and NUL before the library sees it, and the
 * library's parse exceptions become failures. The typed readers all go through one lookup that
 * gives null for what is absent, so their type check covers both cases.
 */
#include "base/json.hpp"

#include <limits>

#include "base/files.hpp"
#include "base/text.hpp"

namespace velka {
namespace {

// Copying and writing a value recurse, so outside text must not choose the depth.
constexpr int MAX_DEPTH = 128;

// Counts open brackets outside strings without parsing, and stops at the 129th level: 5000 opening
// brackets are refused after 129 characters.
bool is_nested_too_deep(std::string_view text) {
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size() && depth <= MAX_DEPTH; ++i) {
        const char c = text[i];
        if (c == '"') in_string = !in_string;
        if (in_string && c == '\\') ++i;
        if (!in_string && (c == '[' || c == '{')) ++depth;
        if (!in_string && (c == ']' || c == '}')) --depth;
    }
    return depth > MAX_DEPTH;
}

std::string dump(const Json& value, int indent) {
    // Ill-formed UTF-8 is written as U+FFFD; the library's default is to throw. A negative indent
    // puts everything on one line.
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

Result<Json> parse_json(std::string_view text) {
    if (is_nested_too_deep(text)) return fail(ErrorKind::Json, "recursion limit exceeded");
    // The library would skip the one and take the other for the end of the text.
    if (text.starts_with("\xEF\xBB\xBF")) {
        return fail(ErrorKind::Json, "unexpected byte-order mark");
    }
    if (text.find('\0') != std::string_view::npos) return fail(ErrorKind::Json, "unexpected NUL");
    try {
        return Json::parse(text);
    } catch (const Json::exception& error) {
        // Drop the "[json.exception.parse_error.101] " in front.
        const std::string_view what = error.what();
        // Without a space, npos + 1 wraps to 0 and the whole message is kept. It is passed as an
        // argument because it may contain braces.
        return fail(ErrorKind::Json, "{}", to_valid_utf8(what.substr(what.find(' ') + 1)));
    }
}

std::string compact_json(const Json& value) {
    return dump(value, -1);
}

std::string pretty_json(const Json& value) {
    return dump(value, 2);
}

Result<Json> read_json_file(const fs::path& path) {
    const auto text = read_file(path);
    if (!text) return fail(text.error());
    return parse_json(*text);
}

// The result refers into `object` or to a shared null, so it must not outlive `object`. In a value
// that is no object, find gives end().
const Json& member(const Json& object, std::string_view key) {
    static const Json ABSENT;
    const auto found = object.find(std::string(key));
    return found == object.end() ? ABSENT : *found;
}

std::optional<std::string> text_member(const Json& object, std::string_view key) {
    const Json& value = member(object, key);
    if (!value.is_string()) return std::nullopt;
    return value.get<std::string>();
}

std::optional<bool> bool_member(const Json& object, std::string_view key) {
    const Json& value = member(object, key);
    if (!value.is_boolean()) return std::nullopt;
    return value.get<bool>();
}

std::optional<double> number_member(const Json& object, std::string_view key) {
    const Json& value = member(object, key);
    if (!value.is_number()) return std::nullopt;
    return value.get<double>();
}

std::optional<std::int64_t> integer_member(const Json& object, std::string_view key) {
    const Json& value = member(object, key);
    // Goes by how the number is stored: 1.0 is a floating-point value and gives nothing, though it
    // is whole.
    if (!value.is_number_integer()) return std::nullopt;
    constexpr std::uint64_t LARGEST = std::numeric_limits<std::int64_t>::max();
    // Values from 2^63 up are stored unsigned and would turn negative in the conversion.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > LARGEST) return std::nullopt;
    return value.get<std::int64_t>();
}

std::optional<std::vector<std::string>> texts_member(const Json& object, std::string_view key) {
    const Json& value = member(object, key);
    if (!value.is_array()) return std::nullopt;
    std::vector<std::string> texts;
    for (const Json& element : value) {
        // Other elements are skipped rather than failing the whole list: ["a", 1, "b"] gives "a"
        // and "b".
        if (element.is_string()) texts.push_back(element.get<std::string>());
    }
    return texts;
}

}  // namespace velka
