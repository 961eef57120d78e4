#include "base/text.hpp"

#include <algorithm>
#include <array>

namespace velka {
namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;
constexpr char32_t ILL_FORMED = 0xFFFFFFFF;

// Takes one character off the front, or the longest run of bytes that could have begun one.
char32_t take_character(std::string_view& text) {
    const auto lead = static_cast<unsigned char>(text.front());
    text.remove_prefix(1);
    if (lead < 0x80) return lead;
    if (lead < 0xC2 || lead > 0xF4) return ILL_FORMED;

    const int trail_count = lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    // The second byte's range excludes overlong forms, surrogates and what lies beyond U+10FFFF.
    unsigned low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    unsigned high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    char32_t value = lead & (0x3FU >> trail_count);
    for (int i = 0; i < trail_count; ++i, low = 0x80, high = 0xBF) {
        const unsigned trail = text.empty() ? 0 : static_cast<unsigned char>(text.front());
        if (trail < low || trail > high) return ILL_FORMED;
        value = value << 6 | (trail & 0x3F);
        text.remove_prefix(1);
    }
    return value;
}

char32_t take_or_replace(std::string_view& text) {
    const char32_t character = take_character(text);
    return character == ILL_FORMED ? REPLACEMENT : character;
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

std::wstring to_wide(std::string_view text) {
    std::wstring wide;
    wide.reserve(text.size());
    while (!text.empty()) {
        const char32_t character = take_or_replace(text);
        if (character < 0x10000) {
            wide += static_cast<wchar_t>(character);
        } else {
            wide += static_cast<wchar_t>(0xD800 + ((character - 0x10000) >> 10));
            wide += static_cast<wchar_t>(0xDC00 + (character & 0x3FF));
        }
    }
    return wide;
}

std::string to_utf8(std::wstring_view text) {
    std::string utf8;
    utf8.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t character = text[i];
        if ((character & 0xFC00) == 0xD800 && i + 1 < text.size() &&
            (text[i + 1] & 0xFC00) == 0xDC00) {
            character = 0x10000 + ((character & 0x3FF) << 10) + (text[++i] & 0x3FF);
        }
        append_utf8(utf8, character);
    }
    return utf8;
}

std::u32string to_code_points(std::string_view text) {
    std::u32string code_points;
    while (!text.empty()) code_points += take_or_replace(text);
    return code_points;
}

std::string to_utf8(std::u32string_view code_points) {
    std::string text;
    for (const char32_t code_point : code_points) append_utf8(text, code_point);
    return text;
}

void append_utf8(std::string& text, char32_t code_point) {
    if (code_point < 0x80) {
        text += static_cast<char>(code_point);
        return;
    }
    if ((code_point >= 0xD800 && code_point <= 0xDFFF) || code_point > 0x10FFFF) {
        code_point = REPLACEMENT;
    }
    int trail_count = code_point < 0x800 ? 1 : code_point < 0x10000 ? 2 : 3;
    text += static_cast<char>(0xFF80U >> trail_count | code_point >> (6 * trail_count));
    while (trail_count-- > 0) {
        text += static_cast<char>(0x80 | (code_point >> (6 * trail_count) & 0x3F));
    }
}

bool is_valid_utf8(std::string_view bytes) {
    while (!bytes.empty()) {
        if (take_character(bytes) == ILL_FORMED) return false;
    }
    return true;
}

std::string to_valid_utf8(std::string_view bytes) {
    return is_valid_utf8(bytes) ? std::string(bytes) : to_utf8(to_code_points(bytes));
}

std::filesystem::path to_path(std::string_view text) {
#ifdef _WIN32
    return to_wide(text);
#else
    return text;
#endif
}

std::string path_text(const std::filesystem::path& path) {
#ifdef _WIN32
    return to_utf8(path.native());
#else
    return path.native();
#endif
}

bool is_white_space(char32_t code_point) {
    constexpr std::u32string_view OTHERS = U" \x85\xA0\u1680\u2028\u2029\u202F\u205F\u3000";
    return (code_point >= '\t' && code_point <= '\r') ||
           (code_point >= 0x2000 && code_point <= 0x200A) ||
           OTHERS.find(code_point) != std::u32string_view::npos;
}

std::string_view trim(std::string_view text) {
    return trim_end(trim_start(text));
}

std::string_view trim_start(std::string_view text) {
    for (auto rest = text; !rest.empty() && is_white_space(take_character(rest));) text = rest;
    return text;
}

std::string_view trim_end(std::string_view text) {
    while (!text.empty()) {
        std::size_t start = text.size() - 1;
        while (start > 0 && (text[start] & 0xC0) == 0x80) --start;
        auto last = text.substr(start);
        if (!is_white_space(take_character(last)) || !last.empty()) break;
        text = text.substr(0, start);
    }
    return text;
}

std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> pieces;
    while (!separator.empty()) {
        const auto at = text.find(separator);
        if (at == std::string_view::npos) break;
        pieces.push_back(text.substr(0, at));
        text.remove_prefix(at + separator.size());
    }
    pieces.push_back(text);
    return pieces;
}

std::string join(const std::vector<std::string>& pieces, std::string_view separator) {
    std::string text;
    for (const auto& piece : pieces) {
        if (&piece != &pieces.front()) text += separator;
        text += piece;
    }
    return text;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    const auto pieces = split(text, from);
    return join({pieces.begin(), pieces.end()}, to);
}

std::string to_lower(std::string_view text) {
    std::string changed(text);
    std::ranges::transform(changed, changed.begin(), lower);
    return changed;
}

std::string to_upper(std::string_view text) {
    std::string changed(text);
    std::ranges::transform(changed, changed.begin(), upper);
    return changed;
}

bool equals_ignore_case(std::string_view left, std::string_view right) {
    return std::ranges::equal(left, right, {}, lower, lower);
}

std::string number_text(double value) {
    std::array<char, 400> digits;  // the smallest double has 324 places
    const auto written =
        std::to_chars(digits.begin(), digits.end(), value, std::chars_format::fixed);
    return {digits.data(), written.ptr};
}

}  // namespace velka
