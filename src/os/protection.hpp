#pragma once

#include <filesystem>
#include <optional>

namespace velka::os {

// The first of `folder`, the folders below it and the programs and DLLs in them that the
// operator could change without elevation (operator_may_write); nothing when there is none. In
// such a place anything could replace what an elevated program runs or loads. A link counts by
// what it leads to, and is not followed further.
std::optional<std::filesystem::path> changeable_without_elevation(
    const std::filesystem::path& folder);

}  // namespace velka::os
