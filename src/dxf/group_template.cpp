/*
 * Orders a record's groups by a template of slots, each a group code, a fixed marker or a place
 * for the record's own markers. place_slots builds the part that the template decides, and the two
 * ordering functions add the left-over groups, differing in whether repeats among these survive.
 * Application groups and extended data have to be taken off before ordering and put back after it,
 * as lay_out shows, since their codes have other meanings there.
 */
#include "dxf/group_template.hpp"

#include <algorithm>
#include <bitset>

// Templates are short and records have few distinct codes, so searching them beats hashing.
namespace velka::dxf {
namespace {

bool names_code(std::span<const TemplateSlot> slots, GroupCode code) {
    return std::ranges::any_of(slots, [&](const TemplateSlot& slot) {
        return slot.kind == TemplateSlot::Kind::Code && slot.code == code;
    });
}

// Markers never count as left over: one that no slot places is dropped.
bool is_left_over(const DxfGroup& group, std::span<const TemplateSlot> slots) {
    return group.code != SUBCLASS && !names_code(slots, group.code);
}

void place_own_subclasses(std::span<const DxfGroup> groups, Groups& ordered) {
    // Duplicates are looked for from here on, so a marker comes once per slot, but a second such
    // slot gives it again. An index is kept because push_back may move the storage.
    const auto first = std::ssize(ordered);
    for (const auto& group : groups) {
        if (group.code == SUBCLASS && group.text().starts_with("AcDb") &&
            group.text() != "AcDbEntity" &&
            std::find(ordered.begin() + first, ordered.end(), group) == ordered.end()) {
            ordered.push_back(group);
        }
    }
}

// The part of the result that the template decides.
Groups place_slots(std::span<const DxfGroup> groups, std::span<const TemplateSlot> slots) {
    Groups ordered;
    // Room for a whole entity of the usual size, whose head this may be.
    ordered.reserve(std::max<std::size_t>(groups.size() + 2, 24));
    for (std::size_t index = 0; index < slots.size(); ++index) {
        const auto& slot = slots[index];
        if (slot.kind == TemplateSlot::Kind::Subclass) {
            ordered.push_back({SUBCLASS, std::string(slot.subclass)});
        } else if (slot.kind == TemplateSlot::Kind::OwnSubclasses) {
            place_own_subclasses(groups, ordered);
        } else if (slot.code != SUBCLASS && !names_code(slots.first(index), slot.code)) {
            std::ranges::copy_if(groups, std::back_inserter(ordered),
                                 [&](const DxfGroup& group) { return group.code == slot.code; });
        }
    }
    return ordered;
}

// Moves the range to the end of `target`, and returns what followed it.
Groups::iterator move_out(Groups& groups, Groups::iterator first, Groups::iterator last,
                          Groups& target) {
    // Moving leaves emptied groups behind, so the range is erased at once. Iterators from `first`
    // on are invalid afterwards, and callers must go on from the one returned.
    target.insert(target.end(), std::move_iterator(first), std::move_iterator(last));
    return groups.erase(first, last);
}

}  // namespace

Groups order_groups(std::span<const DxfGroup> groups, std::span<const TemplateSlot> slots) {
    auto ordered = place_slots(groups, slots);
    const auto placed = ordered.size();
    for (const auto& group : groups) {
        // Of a left-over code the first group wins: with an empty template, 10=1 8=A 10=2 gives
        // 10=1 8=A.
        if (is_left_over(group, slots) &&
            find_group(std::span(ordered).subspan(placed), group.code) == nullptr) {
            ordered.push_back(group);
        }
    }
    return ordered;
}

bool has_repeated_codes(std::span<const DxfGroup> groups) {
    std::bitset<2048> seen;  // the defined codes end at 1071
    for (const auto& group : groups) {
        // This is a proxy for the bit and not a copy, so assigning to it below marks the code as
        // seen. Codes 2048 apart share a bit, which those in the defined range cannot do.
        auto bit = seen[group.code % seen.size()];
        // Markers may repeat, since an entity can have several.
        if (bit && group.code != SUBCLASS) return true;
        bit = true;
    }
    return false;
}

Groups order_keeping_repeats(std::span<const DxfGroup> groups,
                             std::span<const TemplateSlot> slots) {
    // Without repeats both ways give the same result.
    if (!has_repeated_codes(groups)) return order_groups(groups, slots);
    auto ordered = place_slots(groups, slots);
    std::ranges::copy_if(groups, std::back_inserter(ordered),
                         [&](const DxfGroup& group) { return is_left_over(group, slots); });
    return ordered;
}

Attachments take_attachments(Groups& groups) {
    Attachments attachments;
    // Extended data goes first, so that the search for a closing brace below cannot run into it.
    move_out(groups, std::ranges::find(groups, EXTENDED_DATA, &DxfGroup::code), groups.end(),
             attachments.extended_data);

    // Stops at the first marker, so braces in the body stay where they are.
    for (auto group = groups.begin(); group != groups.end() && group->code != SUBCLASS;) {
        // The next 102 is taken as the end, whatever its text. In 5=F 102={R 330=A 102=} 330=B the
        // three groups move out and 5=F 330=B remain; a 102 without a partner stays in place.
        const auto close =
            group->code == APPLICATION_BRACE
                ? std::ranges::find(group + 1, groups.end(), APPLICATION_BRACE, &DxfGroup::code)
                : groups.end();
        group = close == groups.end()
                    ? group + 1
                    : move_out(groups, group, close + 1, attachments.application_groups);
    }
    return attachments;
}

void restore_attachments(Groups& groups, Attachments attachments) {
    auto& braced = attachments.application_groups;
    // The owner follows the handle in every template.
    groups.insert(std::ranges::find(groups, OWNER, &DxfGroup::code),
                  std::move_iterator(braced.begin()), std::move_iterator(braced.end()));
    append(groups, std::move(attachments.extended_data));
}

void lay_out(DxfRecord& record, std::span<const TemplateSlot> slots) {
    auto attachments = take_attachments(record.groups);
    // By now the braces are gone, so a 330 from within them cannot be placed as an owner.
    record.groups = order_keeping_repeats(record.groups, slots);
    restore_attachments(record.groups, std::move(attachments));
}

}  // namespace velka::dxf
