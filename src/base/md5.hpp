#pragma once

#include <string>
#include <string_view>

namespace velka {

// The digest of RFC 1321 in 32 lower-case digits. It names things and protects nothing.
std::string md5_hex(std::string_view bytes);

}  // namespace velka
