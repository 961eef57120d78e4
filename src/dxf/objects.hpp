#pragma once

#include "dxf/drawing.hpp"
#include "dxf/handles.hpp"

namespace velka::dxf {

// Adds the objects that releases from R2000 on expect and the drawing lacks, with their classes:
// the dictionaries, a layout for each space, and the plot style and material that layers refer to.
// The tables must be complete.
void complete_objects(Drawing& drawing, Handles& handles);

}  // namespace velka::dxf
