#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <optional>

namespace velka::os {

// Whether what `may` grants lets the operator change a folder of programs, or a program in it:
// each right that would is judged alone.
bool may_change(const std::function<bool(ACCESS_MASK rights)>& may);

// The first of `folder`, the folders below it and the programs and DLLs in them that the
// operator could change without elevation (may_change, on what a handle holds); nothing when
// there is none. In such a place anything could replace what an elevated program runs or loads.
// A link counts by what it leads to, and is not followed further.
std::optional<std::filesystem::path> changeable_without_elevation(
    const std::filesystem::path& folder);

}  // namespace velka::os
