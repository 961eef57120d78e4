#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "dxf/drawing.hpp"

// The order in which the output dialect expects the groups of a record.
namespace velka::dxf {

struct TemplateSlot {
    enum class Kind { Code, Subclass, OwnSubclasses };

    // A template is written as its codes and marker texts: {5, 330, "AcDbEntity", 8}.
    constexpr TemplateSlot(int code) : kind(Kind::Code), code(code) {}
    constexpr TemplateSlot(const char* subclass) : kind(Kind::Subclass), subclass(subclass) {}
    constexpr explicit TemplateSlot(Kind kind) : kind(kind) {}

    Kind kind;
    GroupCode code = 0;
    std::string_view subclass;
};

// Stands for the record's own "AcDb" markers other than "AcDbEntity", each once.
constexpr TemplateSlot OWN_SUBCLASSES{TemplateSlot::Kind::OwnSubclasses};

using GroupTemplate = std::vector<TemplateSlot>;

// First what the template names, in its order and with every repeat; then the first group of each
// other code, in input order. Subclass markers come from the template alone.
Groups order_groups(std::span<const DxfGroup> groups, std::span<const TemplateSlot> slots);

// Subclass markers do not count.
bool has_repeated_codes(std::span<const DxfGroup> groups);

// As order_groups, but no repeat is lost: what the template does not name follows in input order.
Groups order_keeping_repeats(std::span<const DxfGroup> groups, std::span<const TemplateSlot> slots);

// What applications have attached to a record, which no template may touch.
struct Attachments {
    Groups application_groups;  // in braces, among the groups before the first subclass marker
    Groups extended_data;
};

Attachments take_attachments(Groups& groups);
// Puts them where they belong: behind the handle, and at the end.
void restore_attachments(Groups& groups, Attachments attachments);

// Orders a whole record, keeping repeats and attachments.
void lay_out(DxfRecord& record, std::span<const TemplateSlot> slots);

}  // namespace velka::dxf
