/*
 * Searches and edits a list of groups by group code, one linear pass at a time. The readers go
 * through find_group and so see just the first group of a code, and the editors keep new groups
 * ahead of the extended data.
 */
#include "dxf/drawing.hpp"

#include <algorithm>

namespace velka::dxf {

const DxfGroup* find_group(std::span<const DxfGroup> groups, GroupCode code) {
    const auto found = std::ranges::find(groups, code, &DxfGroup::code);
    return found != groups.end() ? &*found : nullptr;
}

std::string_view text_of(std::span<const DxfGroup> groups, GroupCode code) {
    const auto* const group = find_group(groups, code);
    return group != nullptr ? group->text() : std::string_view();
}

std::int64_t integer_of(std::span<const DxfGroup> groups, GroupCode code) {
    const auto* const group = find_group(groups, code);
    // A value held as a double or a text gives 0 here too, the same as a missing group.
    const auto* const value = group != nullptr ? std::get_if<std::int64_t>(&group->value) : nullptr;
    return value != nullptr ? *value : 0;
}

void set_group(Groups& groups, DxfGroup group) {
    const auto found = std::ranges::find(groups, group.code, &DxfGroup::code);
    // Replaces the first match where it stands; later groups with the same code stay.
    if (found != groups.end()) {
        *found = std::move(group);
    } else {
        add_if_missing(groups, std::move(group));
    }
}

void add_if_missing(Groups& groups, DxfGroup group) {
    if (find_group(groups, group.code) != nullptr) return;
    // Without a 1001 the search gives end(), and the insertion becomes an append.
    groups.insert(std::ranges::find(groups, EXTENDED_DATA, &DxfGroup::code), std::move(group));
}

void erase_codes(Groups& groups, std::initializer_list<GroupCode> codes) {
    std::erase_if(groups, [&](const DxfGroup& group) {
        return std::ranges::find(codes, group.code) != codes.end();
    });
}

void append(Groups& groups, Groups more) {
    groups.insert(groups.end(), std::move_iterator(more.begin()), std::move_iterator(more.end()));
}

const DxfRecord* find_variable(const Drawing& drawing, std::string_view name) {
    const auto found = std::ranges::find(drawing.header, name, &DxfRecord::type);
    return found != drawing.header.end() ? &*found : nullptr;
}

}  // namespace velka::dxf
