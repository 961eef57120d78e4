#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dxf/drawing.hpp"

// Who a record is and whose it is. R12 drawings may have no handles, and never have owners.
namespace velka::dxf {

// What stands for "no record" where a handle is expected.
constexpr std::string_view NO_HANDLE = "0";

// 0 when the record has none, or a malformed one.
std::uint64_t handle_number(const DxfRecord& record);
void set_handle(DxfRecord& record, std::uint64_t number);

class Handles {
public:
    // Goes on above the drawing's own handles, of which `entity_handles` holds the entities'.
    // Each of those that is 0 or a duplicate is replaced; any other such record loses its handle,
    // to be given a new one when it is asked for. The other records' handles and references are
    // spelled alike.
    Handles(Drawing& drawing, std::vector<std::uint64_t>& entity_handles);

    // The record's handle, which it is given now if it has none.
    std::string of(DxfRecord& record);
    // The first unused handle, for $HANDSEED.
    [[nodiscard]] std::string seed() const;

private:
    std::uint64_t next_ = 1;
};

// Handles are written in one way, "1F" for "1f" and "001F", and so are the groups that refer to
// them, or they would no longer meet.
void spell_references_alike(Groups& groups);

// Empty when the record names none.
std::string_view owner_of(const DxfRecord& record);
void set_owner(DxfRecord& record, std::string_view owner);

}  // namespace velka::dxf
