#pragma once

#include <string_view>

#include "dxf/drawing.hpp"

namespace velka::dxf {

// An entity's groups as the output dialect has them: the common head in its fixed order and
// without the codes that the dialect does not take, then every other group. An entity without
// subclass markers, as in R12, is given them.
Groups write_entity_groups(std::string_view type, Groups groups);

}  // namespace velka::dxf
