#include "dxf/handles.hpp"

#include <algorithm>
#include <charconv>
#include <utility>

#include <fmt/core.h>

namespace velka::dxf {
namespace {

// Far beyond any real handle, and far enough from the end of the range to count on from.
constexpr std::uint64_t HANDLE_LIMIT = std::uint64_t{1} << 62;

// In a dimension style the code 5 names an arrow block.
GroupCode handle_code(const DxfRecord& record) {
    return record.type == "DIMSTYLE" ? 105 : HANDLE;
}

// 0 for a malformed one.
std::uint64_t handle_number(std::string_view text) {
    std::uint64_t number = 0;
    const char* const begin = text.data();
    const auto [end, error] = std::from_chars(begin, begin + text.size(), number, 16);
    return error == std::errc() && end == begin + text.size() && number < HANDLE_LIMIT ? number : 0;
}

template <typename Visit>
void for_each_record(Drawing& drawing, Visit visit) {
    for (auto& table : drawing.tables) {
        visit(table.head);
        std::ranges::for_each(table.entries, visit);
    }
    for (auto& block : drawing.blocks) {
        visit(block.begin);
        std::ranges::for_each(block.entities, visit);
        visit(block.end);
    }
    std::ranges::for_each(drawing.entities, visit);
    std::ranges::for_each(drawing.objects, visit);
}

// The index of the owner's group, or else of the place where it would stand. Groups of the same
// code within braces or behind a subclass marker are other references.
std::size_t owner_index(const Groups& groups) {
    bool in_braces = false;
    const auto found = std::ranges::find_if(groups, [&](const DxfGroup& group) {
        if (group.code == APPLICATION_BRACE) in_braces = group.text().starts_with('{');
        return group.code == SUBCLASS || group.code == EXTENDED_DATA ||
               (group.code == OWNER && !in_braces);
    });
    return found - groups.begin();
}

}  // namespace

Handles::Handles(Drawing& drawing) {
    struct Use {
        std::uint64_t number;
        DxfRecord* record;
    };
    std::vector<Use> uses;
    for_each_record(drawing, [&](DxfRecord& record) {
        if (const auto* const handle = find_group(record.groups, handle_code(record))) {
            uses.push_back({handle_number(handle->text()), &record});
        }
    });
    std::ranges::stable_sort(uses, {}, &Use::number);

    std::uint64_t highest = 0;
    for (const auto& [number, record] : uses) {
        auto& groups = record->groups;
        if (number == std::exchange(highest, number)) {
            groups.erase(std::ranges::find(groups, handle_code(*record), &DxfGroup::code));
        }
    }
    const auto* const seed = find_variable(drawing, "$HANDSEED");
    next_ =
        std::max(highest + 1, seed != nullptr ? handle_number(text_of(seed->groups, HANDLE)) : 0);
}

std::string Handles::of(DxfRecord& record) {
    const auto code = handle_code(record);
    if (find_group(record.groups, code) == nullptr) {
        record.groups.insert(record.groups.begin(), {code, seed()});
        ++next_;
    }
    return std::string(text_of(record.groups, code));
}

std::string Handles::seed() const {
    return fmt::format("{:X}", next_);
}

std::string_view owner_of(const DxfRecord& record) {
    const auto index = owner_index(record.groups);
    const bool has_owner = index < record.groups.size() && record.groups[index].code == OWNER;
    return has_owner ? record.groups[index].text() : std::string_view();
}

void set_owner(DxfRecord& record, std::string_view owner) {
    auto& groups = record.groups;
    auto place = groups.begin() + static_cast<std::ptrdiff_t>(owner_index(groups));
    if (place == groups.end() || place->code != OWNER) place = groups.insert(place, {OWNER, {}});
    place->value = std::string(owner);
}

}  // namespace velka::dxf
