#include "os/protection.hpp"

#include <algorithm>
#include <array>

#include "base/files.hpp"
#include "base/text.hpp"
#include "os/door.hpp"
#include "os/folders.hpp"
#include "os/handle.hpp"
#include "os/held_file.hpp"

namespace velka::os {
namespace {

bool is_program(const std::filesystem::path& file) {
    constexpr std::array KINDS = {".exe", ".dll"};
    const auto extension = path_text(file.extension());
    return std::ranges::any_of(KINDS,
                               [&](auto kind) { return equals_ignore_case(extension, kind); });
}

// What the path leads to now, opened to judge its security; what cannot be judged might be.
bool changeable(const std::filesystem::path& path) {
    const auto held = open_for_security(path);
    return !held ||
           may_change([&](ACCESS_MASK rights) { return unelevated_might(held.get(), rights); });
}

}  // namespace

bool may_change(const std::function<bool(ACCESS_MASK rights)>& may) {
    // Of a folder adding a file (a DLL that a program loads from beside itself) or a folder, or
    // deleting what it holds; of a file writing its data or adding to its end. Of either changing
    // who may do what, or who owns it: whoever owns it may change its permissions, unless they
    // say otherwise, and AccessCheck grants the owner that right. Any one alone is enough.
    constexpr std::array<ACCESS_MASK, 5> RIGHTS = {FILE_ADD_FILE, FILE_ADD_SUBDIRECTORY,
                                                   FILE_DELETE_CHILD, WRITE_DAC, WRITE_OWNER};
    static_assert(FILE_ADD_FILE == FILE_WRITE_DATA && FILE_ADD_SUBDIRECTORY == FILE_APPEND_DATA);
    return std::ranges::any_of(RIGHTS, may);
}

std::optional<std::filesystem::path> changeable_without_elevation(
    const std::filesystem::path& folder) {
    if (changeable(folder)) return folder;
    if (is_link(folder)) return std::nullopt;
    for (const auto& entry : list_folder_as_far_as_readable(folder)) {
        if (is_folder(entry)) {
            if (auto found = changeable_without_elevation(entry)) return found;
        } else if (is_program(entry) && changeable(entry)) {
            return entry;
        }
    }
    return std::nullopt;
}

}  // namespace velka::os
