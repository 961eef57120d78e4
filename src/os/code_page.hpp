#pragma once

#include <optional>
#include <string>
#include <string_view>

// Text in Windows' legacy code pages, as UTF-8.
namespace velka::os {

inline constexpr unsigned GBK = 936;

// Nothing when the bytes are not valid in the code page, or the system does not have it.
std::optional<std::string> decode_code_page(unsigned code_page, std::string_view bytes);

// Characters that the code page cannot hold become substitutes.
std::string encode_code_page(unsigned code_page, std::string_view text);

// GBK; a malformed sequence becomes U+FFFD.
std::string decode_gbk(std::string_view bytes);

}  // namespace velka::os
