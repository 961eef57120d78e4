#include "os/protection.hpp"

#include <algorithm>
#include <array>

#include "base/files.hpp"
#include "base/text.hpp"
#include "os/folders.hpp"

namespace velka::os {
namespace {

bool is_program(const std::filesystem::path& file) {
    constexpr std::array KINDS = {".exe", ".dll"};
    const auto extension = path_text(file.extension());
    return std::ranges::any_of(KINDS,
                               [&](auto kind) { return equals_ignore_case(extension, kind); });
}

}  // namespace

std::optional<std::filesystem::path> changeable_without_elevation(
    const std::filesystem::path& folder) {
    if (operator_may_write(folder)) return folder;
    if (is_link(folder)) return std::nullopt;
    for (const auto& entry : list_folder_as_far_as_readable(folder)) {
        if (is_folder(entry)) {
            if (auto found = changeable_without_elevation(entry)) return found;
        } else if (is_program(entry) && operator_may_write(entry)) {
            return entry;
        }
    }
    return std::nullopt;
}

}  // namespace velka::os
