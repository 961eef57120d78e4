#include "dxf/guid.hpp"

#include <fmt/core.h>

#include "base/md5.hpp"
#include "base/text.hpp"

namespace velka::dxf {

std::string tiangong_guid(std::string_view source) {
    const auto digits = to_upper(md5_hex(std::string(GUID_SEED_PREFIX).append(source)));
    return fmt::format("{{{}-{}-{}-{}-{}}}", digits.substr(0, 8), digits.substr(8, 4),
                       digits.substr(12, 4), digits.substr(16, 4), digits.substr(20));
}

}  // namespace velka::dxf
