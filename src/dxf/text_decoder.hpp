#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace velka::dxf {

// UTF-8 for text in a Windows code page; nothing when the bytes are not valid in it.
using CodePageDecoder =
    std::function<std::optional<std::string>(unsigned code_page, std::string_view bytes)>;

// Turns a drawing's texts into UTF-8, in the way that its header asks for.
class TextDecoder {
public:
    explicit TextDecoder(CodePageDecoder decode_code_page);

    // Takes note of $ACADVER and $DWGCODEPAGE.
    void note_variable(std::string_view name, std::string_view value);

    // A quick test for the many texts that need no decoding.
    [[nodiscard]] bool leaves_alone(std::string_view bytes) const {
        unsigned special = 0;
        for (const unsigned char byte : bytes) special |= (byte >> 7) | unsigned{byte == '\\'};
        return special == 0 && unfinished_.empty();
    }

    // A long text comes in pieces, which some writers cut in the middle of a character. With
    // `continued`, an unfinished last character is kept for the next call.
    Result<std::string> decode(std::string_view bytes, bool continued);
    [[nodiscard]] bool is_within_character() const { return !unfinished_.empty(); }

private:
    [[nodiscard]] std::optional<std::string> decode_whole(std::string_view bytes) const;
    [[nodiscard]] std::string resolve_escapes(std::string_view text) const;

    CodePageDecoder decode_code_page_;
    bool is_utf8_ = false;
    std::string code_page_name_ = "ANSI_936";
    std::string unfinished_;
};

}  // namespace velka::dxf
