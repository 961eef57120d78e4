#pragma once

#include <string>
#include <string_view>

namespace velka::dxf {

constexpr std::string_view GUID_SEED_PREFIX = "velka-dxf";

// The MD5 digest of the prefix and `source`, spelled "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in
// the digest's own byte order and without version bits.
std::string tiangong_guid(std::string_view source);

}  // namespace velka::dxf
