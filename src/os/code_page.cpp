#include "os/code_page.hpp"

#include <windows.h>

#include "base/text.hpp"

namespace velka::os {
namespace {

constexpr unsigned GB18030 = 54936;  // extends GBK, but is not installed everywhere

}  // namespace

std::optional<std::string> decode_code_page(unsigned code_page, std::string_view bytes) {
    if (bytes.empty()) return std::string();
    const int size = static_cast<int>(bytes.size());
    std::wstring wide(bytes.size(), L'\0');
    const int length = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, &bytes.front(), size,
                                           wide.data(), size);
    if (length == 0) return std::nullopt;
    wide.resize(length);
    return to_utf8(wide);
}

std::string encode_code_page(unsigned code_page, std::string_view text) {
    constexpr std::size_t MOST_BYTES_PER_UNIT = 4;
    const auto wide = to_wide(text);
    std::string bytes(wide.size() * MOST_BYTES_PER_UNIT, '\0');
    bytes.resize(WideCharToMultiByte(code_page, 0, wide.data(), wide.size(), bytes.data(),
                                     bytes.size(), nullptr, nullptr));
    return bytes;
}

std::string decode_gbk(std::string_view bytes) {
    if (auto whole = decode_code_page(GB18030, bytes)) return std::move(*whole);

    std::string text;
    while (!bytes.empty()) {
        const auto lead = static_cast<unsigned char>(bytes.front());
        const std::size_t size = lead > 0x80 && bytes.size() > 1 ? 2 : 1;
        const auto character = decode_code_page(GBK, bytes.substr(0, size));
        text += character.value_or("\uFFFD");
        bytes.remove_prefix(character ? size : 1);
    }
    return text;
}

}  // namespace velka::os
