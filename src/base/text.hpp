#pragma once

#include <charconv>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Text is UTF-8 everywhere. Conversions replace what is ill-formed with U+FFFD.
namespace velka {

std::wstring to_wide(std::string_view text);  // UTF-16, also where wchar_t is wider
std::string to_utf8(std::wstring_view text);
std::u32string to_code_points(std::string_view text);
std::string to_utf8(std::u32string_view code_points);
void append_utf8(std::string& text, char32_t code_point);
bool is_valid_utf8(std::string_view bytes);
std::string to_valid_utf8(std::string_view bytes);

// The path constructor and string() would go through the code page.
std::filesystem::path to_path(std::string_view text);
std::string path_text(const std::filesystem::path& path);

// Unicode white space, the ideographic blank included.
bool is_white_space(char32_t code_point);
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);

// Empty pieces are kept, so there is always at least one.
std::vector<std::string_view> split(std::string_view text, std::string_view separator);
std::string join(const std::vector<std::string>& pieces, std::string_view separator);
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

inline bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Case is that of the ASCII letters only.
std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);
bool equals_ignore_case(std::string_view left, std::string_view right);

// The whole text as an integer or a real, with an optional sign and no white space.
template <typename Number>
std::optional<Number> parse_number(std::string_view text) {
    if (text.starts_with('+') && !text.starts_with("+-")) text.remove_prefix(1);
    Number value{};
    const char* const begin = text.data();
    const auto [end, error] = std::from_chars(begin, begin + text.size(), value);
    if (error != std::errc() || end != begin + text.size()) return std::nullopt;
    return value;
}

// The shortest digits that read back as the same number, never with an exponent: "1", "2.5".
std::string number_text(double value);

}  // namespace velka
