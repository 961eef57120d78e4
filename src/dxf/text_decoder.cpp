#include "dxf/text_decoder.hpp"

#include <algorithm>
#include <charconv>

#include "base/text.hpp"
#include "dxf/drawing.hpp"

namespace velka::dxf {
namespace {

constexpr std::size_t LONGEST_UNFINISHED_CHARACTER = 3;

constexpr std::pair<std::string_view, unsigned> NAMED_CODE_PAGES[] = {
    {"GB2312", 936},  {"GBK", 936},    {"UNDEFINED", 936},   {"BIG5", 950},
    {"KSC5601", 949}, {"JOHAB", 1361}, {"ISO8859-1", 28591}, {"UTF-8", 65001},
};

// What the digit of the escape \M+nXXXX stands for, from 1 on.
constexpr unsigned ESCAPE_CODE_PAGES[] = {932, 950, 949, 1361, 936};

// "ANSI_936" and "DOS850" give their number.
std::optional<unsigned> code_page_of(std::string_view name) {
    for (const std::string_view prefix : {"ANSI_", "DOS"}) {
        if (name.starts_with(prefix)) return parse_number<unsigned>(name.substr(prefix.size()));
    }
    for (const auto& [known, code_page] : NAMED_CODE_PAGES) {
        if (name == known) return code_page;
    }
    return std::nullopt;
}

bool is_ascii(std::string_view bytes) {
    return std::ranges::none_of(bytes, [](unsigned char byte) { return byte >= 0x80; });
}

// The four hexadecimal digits after `prefix` at the start of the text.
std::optional<unsigned> escaped_number(std::string_view text, std::string_view prefix) {
    if (!text.starts_with(prefix) || text.size() < prefix.size() + 4) return std::nullopt;
    const char* const digits = text.data() + prefix.size();
    unsigned number = 0;
    if (std::from_chars(digits, digits + 4, number, 16).ptr != digits + 4) return std::nullopt;
    return number;
}

// An escape at the start of a text: the character, and the length of its spelling.
struct Escape {
    std::string character;
    std::size_t length = 0;
};

// ASCII stays escaped, since it may be markup otherwise; so do the halves of surrogate pairs.
std::optional<Escape> unicode_escape(std::string_view text) {
    const auto number = escaped_number(text, "\\U+");
    if (!number || *number < 0x80 || (*number >= 0xD800 && *number <= 0xDFFF)) return std::nullopt;
    Escape escape{.length = 7};
    append_utf8(escape.character, *number);
    return escape;
}

std::optional<Escape> multibyte_escape(std::string_view text, const CodePageDecoder& decode) {
    for (std::size_t index = 0; index < std::size(ESCAPE_CODE_PAGES); ++index) {
        const auto number = escaped_number(text, fmt::format("\\M+{}", index + 1));
        if (!number || *number < 0x8000) continue;
        const std::string bytes{static_cast<char>(*number >> 8), static_cast<char>(*number)};
        if (auto character = decode(ESCAPE_CODE_PAGES[index], bytes)) return Escape{*character, 8};
    }
    return std::nullopt;
}

}  // namespace

TextDecoder::TextDecoder(CodePageDecoder decode_code_page)
    : decode_code_page_(std::move(decode_code_page)) {}

void TextDecoder::note_variable(std::string_view name, std::string_view value) {
    if (name == "$ACADVER") is_utf8_ = value.starts_with("AC1") && value >= VERSION_2007;
    if (name == "$DWGCODEPAGE" && !value.empty()) code_page_name_ = to_upper(value);
}

Result<std::string> TextDecoder::decode(std::string_view bytes, bool continued) {
    std::string joined;
    if (!unfinished_.empty()) {
        joined = std::exchange(unfinished_, {}).append(bytes);
        bytes = joined;
    }
    const auto most_kept = continued ? std::min(LONGEST_UNFINISHED_CHARACTER, bytes.size()) : 0;
    for (std::size_t kept = 0; kept <= most_kept; ++kept) {
        auto text = decode_whole(bytes.substr(0, bytes.size() - kept));
        if (!text) continue;
        if (kept != 0) unfinished_ = bytes.substr(bytes.size() - kept);
        // Only now can escapes be told: before, a backslash may be half of a character.
        return is_utf8_ || !contains(*text, "\\") ? std::move(*text) : resolve_escapes(*text);
    }
    return fail("a text is not valid {}", is_utf8_ ? "UTF-8" : code_page_name_);
}

std::optional<std::string> TextDecoder::decode_whole(std::string_view bytes) const {
    if (is_ascii(bytes) || (is_utf8_ && is_valid_utf8(bytes))) return std::string(bytes);
    const auto code_page = is_utf8_ ? std::nullopt : code_page_of(code_page_name_);
    return code_page ? decode_code_page_(*code_page, bytes) : std::nullopt;
}

// Characters outside the code page are spelled \U+XXXX or \M+nXXXX; UTF-8 can hold them all.
std::string TextDecoder::resolve_escapes(std::string_view text) const {
    std::string resolved;
    while (!text.empty()) {
        auto escape = unicode_escape(text);
        if (text.starts_with("\\M+")) escape = multibyte_escape(text, decode_code_page_);
        if (text.starts_with("\\\\")) escape = Escape{"\\\\", 2};
        if (!escape) escape = Escape{std::string(1, text.front()), 1};
        resolved += escape->character;
        text.remove_prefix(escape->length);
    }
    return resolved;
}

}  // namespace velka::dxf
