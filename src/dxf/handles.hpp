#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dxf/drawing.hpp"

// Who a record is and whose it is. R12 drawings may have no handles, and never have owners.
namespace velka::dxf {

// What stands for "no record" where a handle is expected.
constexpr std::string_view NO_HANDLE = "0";

class Handles {
public:
    // Goes on above the drawing's own handles. Records whose handle is malformed or was used
    // before lose it, to be given a new one.
    explicit Handles(Drawing& drawing);

    // The record's handle, which it is given now if it has none.
    std::string of(DxfRecord& record);
    // The first unused handle, for $HANDSEED.
    [[nodiscard]] std::string seed() const;

private:
    std::uint64_t next_ = 1;
};

// Empty when the record names none.
std::string_view owner_of(const DxfRecord& record);
void set_owner(DxfRecord& record, std::string_view owner);

}  // namespace velka::dxf
