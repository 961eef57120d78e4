#pragma once

#include <string_view>

#include "dxf/drawing.hpp"

namespace velka::dxf {

// The 47 header variables of the output. Units, extents and other settings are those of `input`,
// where it has them.
Records tiangong_header(const Drawing& input, std::string_view drawing_name,
                        std::string_view handle_seed);

}  // namespace velka::dxf
