#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "dxf/drawing.hpp"
#include "dxf/handles.hpp"

namespace velka::dxf {

constexpr std::string_view MODEL_SPACE = "*Model_Space";
constexpr std::string_view PAPER_SPACE = "*Paper_Space";

// The table entries that records refer to, by table; sorted, so that the output is always the same.
class UsedNames {
public:
    using Names = std::set<std::string, std::less<>>;

    void note(std::string_view table, std::string_view name);
    // Its layer, line type, style and applications.
    void note_record(const DxfRecord& record);

    const Names& in(std::string_view table) { return names_[table]; }

private:
    std::map<std::string_view, Names> names_;
};

// Leaves the nine tables, in their order, with the standard entries and with one for each name that
// the entities (`used`), the blocks or the tables refer to. Both spaces get their block.
void complete_tables(Drawing& drawing, UsedNames used);

// After complete_tables: the entries of one of the nine, such as "LAYER".
Records& table_entries(Drawing& drawing, std::string_view table);

// Gives the tables and their entries handles, owners and the dialect's order.
void lay_out_tables(Drawing& drawing, Handles& handles);

}  // namespace velka::dxf
