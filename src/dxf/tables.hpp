#pragma once

#include <string>
#include <string_view>

#include "dxf/drawing.hpp"
#include "dxf/handles.hpp"

namespace velka::dxf {

constexpr std::string_view MODEL_SPACE = "*Model_Space";
constexpr std::string_view PAPER_SPACE = "*Paper_Space";

// Leaves the nine tables, in their order, with the standard entries and with one for every layer,
// line type, style, application and block that the drawing uses. Both spaces get their block.
void complete_tables(Drawing& drawing);

// After complete_tables: the entries of one of the nine, such as "LAYER".
Records& table_entries(Drawing& drawing, std::string_view table);

// Gives the tables and their entries handles, owners and the dialect's order.
void lay_out_tables(Drawing& drawing, Handles& handles);

}  // namespace velka::dxf
