#pragma once

#include <string_view>

#include "dxf/drawing.hpp"

namespace velka::dxf {

// The drawing in the dialect of the Tiangong cutting workflow: R2007 or the input's later release,
// with all that an older one lacks supplied. Geometry passes through untouched, and the same input
// and name always give the same result.
Drawing build_tiangong_dxf(Drawing drawing, std::string_view drawing_name);

}  // namespace velka::dxf
