#pragma once

#include <span>
#include <string_view>

namespace velka::config {

// A point in the target's main window that some function clicks. Operators capture its position.
struct NamedCoordinate {
    std::string_view name;         // its key in CoordinateProfile::coordinates
    std::string_view group;        // the heading under which the coordinate page lists it
    std::string_view description;  // what to point at
};

// Every one of them, in the order of the coordinate page; the rows of a group are adjacent.
std::span<const NamedCoordinate> named_coordinates();

}  // namespace velka::config
