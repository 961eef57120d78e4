/*
 * Brings the groups of one entity into the order of the output dialect. write_entity_groups takes
 * the attachments off, splits the rest into a head of common groups and a body, orders the two
 * separately and joins everything again. How far the body is reordered depends on its subclass
 * markers: without them a template by type and flags supplies them, with them a body is sorted if
 * its codes are unambiguous and otherwise stays as it came. The template tables are constant and
 * are shared by all calls.
 */
#include "dxf/entities.hpp"

#include <algorithm>
#include <map>

#include "dxf/group_template.hpp"

namespace velka::dxf {
namespace {

// A group 38 gives the entity one height for its flat points; see apply_elevation.
constexpr GroupCode ELEVATION = 38;
constexpr GroupCode LINE_TYPE_SCALE = 48;
constexpr GroupCode PAPER_SPACE = 67;
constexpr GroupCode LINE_WEIGHT = 370;

// The marker in it is written whether the input has one or not, and write_head relies on finding
// it.
constexpr TemplateSlot COMMON_HEAD[] = {5, 330, "AcDbEntity", 67, 8, 6, 62, 420, 370};
// The last four have no slot in COMMON_HEAD. They still belong to the head and follow its slots as
// left-over groups, where write_head then removes 48.
constexpr GroupCode COMMON_CODES[] = {5, 330, 67, 8, 6, 62, 420, 370, 48, 60, 430, 440};

using Templates = std::map<std::string_view, GroupTemplate>;

// TEXT, ATTDEF and ATTRIB share these slots; the tail adds the second marker and the codes that
// belong behind it.
GroupTemplate text_template(std::initializer_list<TemplateSlot> tail) {
    GroupTemplate slots = {"AcDbText", 39, 10, 20, 30, 40, 1,   50,  41, 51,
                           7,          71, 72, 11, 21, 31, 210, 220, 230};
    slots.insert(slots.end(), tail);
    return slots;
}

// The tail brings the marker of the kind of dimension, and for rotated ones also the codes between
// its two markers.
GroupTemplate dimension_template(std::initializer_list<TemplateSlot> tail) {
    GroupTemplate slots = {
        "AcDbDimension", 2, 10, 20, 30, 11, 21, 31, 12, 22, 32, 70, 1, 53, 51, 210, 220, 230, 3};
    slots.insert(slots.end(), tail);
    return slots;
}

// What follows the common head, for the types that the dialect lays out in full.
const Templates OWN_TEMPLATES = {
    {"ARC", {"AcDbCircle", 39, 10, 20, 30, 40, 210, 220, 230, "AcDbArc", 50, 51}},
    {"CIRCLE", {"AcDbCircle", 39, 10, 20, 30, 40, 210, 220, 230}},
    {"LINE", {"AcDbLine", 39, 10, 20, 30, 11, 21, 31, 210, 220, 230}},
    {"POINT", {"AcDbPoint", 10, 20, 30, 39, 210, 220, 230, 50}},
    {"TEXT", text_template({"AcDbText", 73})},
};

// Where the markers go in the other entities, when they come without.
const Templates UNMARKED_TEMPLATES = {
    {"3DFACE", {"AcDbFace"}},
    {"ATTDEF", text_template({"AcDbAttributeDefinition", 3, 2, 70, 73, 74})},
    {"ATTRIB", text_template({"AcDbAttribute", 2, 70, 73, 74})},
    {"ELLIPSE", {"AcDbEllipse"}},
    {"HATCH", {"AcDbHatch"}},
    {"LEADER", {"AcDbLeader"}},
    {"LWPOLYLINE", {"AcDbPolyline"}},
    {"MTEXT", {"AcDbMText"}},
    {"RAY", {"AcDbRay"}},
    {"SHAPE", {"AcDbShape"}},
    {"SOLID", {"AcDbTrace"}},
    {"SPLINE", {"AcDbSpline"}},
    {"TRACE", {"AcDbTrace"}},
    {"VIEWPORT", {"AcDbViewport"}},
    {"XLINE", {"AcDbXline"}},
};

// And where the markers depend on the flags. The first row of a type that fits holds.
struct FlaggedTemplate {
    std::string_view type;
    // A row fits when the flags in group 70, masked with this, equal `flags`. A mask of 0 fits any
    // value, so such a row must be the last of its type.
    int mask;
    int flags;
    GroupTemplate slots;
};

// The order of rows matters: a VERTEX with 70=192 would also fit the rows for 128 and 64, so the
// one for 192 comes first.
const FlaggedTemplate FLAGGED_TEMPLATES[] = {
    {"POLYLINE", 8, 8, {"AcDb3dPolyline"}},
    {"POLYLINE", 16, 16, {"AcDbPolygonMesh"}},
    {"POLYLINE", 64, 64, {"AcDbPolyFaceMesh"}},
    {"POLYLINE", 0, 0, {"AcDb2dPolyline"}},
    {"VERTEX", 192, 192, {"AcDbVertex", "AcDbPolyFaceMeshVertex"}},
    {"VERTEX", 128, 128, {"AcDbFaceRecord"}},
    {"VERTEX", 64, 64, {"AcDbVertex", "AcDbPolygonMeshVertex"}},
    {"VERTEX", 32, 32, {"AcDbVertex", "AcDb3dPolylineVertex"}},
    {"VERTEX", 0, 0, {"AcDbVertex", "AcDb2dVertex"}},
    {"DIMENSION", 7, 1, dimension_template({"AcDbAlignedDimension"})},
    {"DIMENSION", 7, 2, dimension_template({"AcDb2LineAngularDimension"})},
    {"DIMENSION", 7, 3, dimension_template({"AcDbDiametricDimension"})},
    {"DIMENSION", 7, 4, dimension_template({"AcDbRadialDimension"})},
    {"DIMENSION", 7, 5, dimension_template({"AcDb3PointAngularDimension"})},
    {"DIMENSION", 7, 6, dimension_template({"AcDbOrdinateDimension"})},
    {"DIMENSION", 0, 0,
     dimension_template(
         {"AcDbAlignedDimension", 13, 23, 33, 14, 24, 34, 50, 52, "AcDbRotatedDimension"})},
};

// The span points into the constant tables and stays valid after the call. A type that is in none
// of them gets an empty template, and so no marker of its own.
std::span<const TemplateSlot> unmarked_template(std::string_view type,
                                                std::span<const DxfGroup> body) {
    for (const auto* const templates : {&OWN_TEMPLATES, &UNMARKED_TEMPLATES}) {
        if (const auto found = templates->find(type); found != templates->end())
            return found->second;
    }
    for (const auto& row : FLAGGED_TEMPLATES) {
        if (row.type == type && (integer_of(body, FLAGS) & row.mask) == row.flags) return row.slots;
    }
    if (type == "INSERT") {
        static constexpr TemplateSlot SINGLE[] = {"AcDbBlockReference"};
        static constexpr TemplateSlot GRID[] = {"AcDbMInsertBlock"};
        // Absent counts read as 0, so an INSERT without 70 and 71 is a single one, and 70=2 alone
        // makes it a grid.
        const bool has_columns_or_rows = integer_of(body, 70) > 1 || integer_of(body, 71) > 1;
        return has_columns_or_rows ? GRID : SINGLE;
    }
    return {};
}

bool is_own_marker(const DxfGroup& group) {
    // AcDbEntity opens the common part, so an entity with no other marker counts as unmarked.
    return group.code == SUBCLASS && group.text() != "AcDbEntity";
}

// Whether a template can order the whole entity: each of its codes has one meaning.
bool is_plain(std::string_view type, const Groups& groups) {
    // A repeated code has its meaning from its place, as the points of a polyline do, and sorting
    // by code would tear the rows apart.
    if (type == "LWPOLYLINE" || type == "MTEXT" || has_repeated_codes(groups)) return false;
    // These templates write their markers themselves, so ARC may come with two of them.
    if (OWN_TEMPLATES.contains(type)) return true;
    // With several markers, sorting would lose which groups stood behind which. One without the
    // prefix AcDb would be dropped by the own-subclass slot.
    return std::ranges::count_if(groups, is_own_marker) == 1 &&
           std::ranges::find_if(groups, is_own_marker)->text().starts_with("AcDb");
}

bool is_common(const DxfGroup& group) {
    return std::ranges::find(COMMON_CODES, group.code) != std::end(COMMON_CODES);
}

// Moves the common groups from `first` on to the front, and returns where the others begin. Only
// the leading ones may hold the owner: a 330 behind them is another reference, such as the source
// of a hatch's boundary.
Groups::iterator gather_common_groups(Groups::iterator first, Groups::iterator last) {
    const auto is_common_behind = [](const DxfGroup& group) {
        return group.code != OWNER && is_common(group);
    };
    // Steps over the leading common groups, an owner among them. In 5 330 8 10 330 62 it stops at
    // 10; then 62 moves in front of the 10 and the second 330 stays in the body.
    first = std::find_if_not(first, last, is_common);
    return std::none_of(first, last, is_common_behind)
               ? first
               : std::stable_partition(first, last, is_common_behind);
}

// Old drawings give flat points and one elevation, which later releases read as a Z in each point.
void apply_elevation(std::string_view type, Groups& groups) {
    const auto* const elevation = find_group(groups, ELEVATION);
    // LWPOLYLINE has 38 as a group of its own, so it stays there.
    if (elevation == nullptr || type == "LWPOLYLINE") return;
    // The value is copied first, because erasing the group leaves `elevation` dangling.
    const auto z = elevation->value;
    erase_codes(groups, {ELEVATION});
    // For an X in code n the Y is n + 10 and the Z n + 20: 10=4 20=5 38=18 gains 30=18 right
    // behind the 20. A Z that is already there wins. The Y is looked up anew in each round, as an
    // insertion may move the vector's storage.
    for (GroupCode x_code = 10; x_code <= 16; ++x_code) {
        const auto y = std::ranges::find(groups, x_code + 10, &DxfGroup::code);
        const GroupCode z_code = x_code + 20;
        if (y != groups.end() && find_group(groups, z_code) == nullptr)
            groups.insert(y + 1, {z_code, z});
    }
}

// R12 keeps a viewport's view in extended data, as a row of reals in this order.
void apply_viewport_data(Groups& groups, const Groups& extended_data) {
    constexpr GroupCode VIEW_CODES[] = {17, 27, 37, 16, 26, 36, 51, 45, 12, 22, 42, 43, 44};
    const auto* code = std::begin(VIEW_CODES);
    // Without the MVIEW text the search gives end() and nothing is added.
    const auto start = std::ranges::find(extended_data, DxfGroup{1000, "MVIEW"});
    for (auto group = start; group != extended_data.end() && code != std::end(VIEW_CODES);
         ++group) {
        // Values that are not reals are passed over without using up a code. A real does use one
        // up, even when the viewport already has that group, so the later values stay in step.
        if (std::holds_alternative<double>(group->value))
            add_if_missing(groups, {*code++, group->value});
    }
}

// The flag of a hidden entity stays, or a construction line would become one to cut.
Groups write_head(std::string_view type, std::span<const DxfGroup> groups) {
    auto head = order_keeping_repeats(groups, COMMON_HEAD);
    erase_codes(head, {PAPER_SPACE, LINE_TYPE_SCALE});
    if (type == "LWPOLYLINE") erase_codes(head, {LINE_WEIGHT});
    // An entity without a layer goes on layer 0. The first 100 in the head is the AcDbEntity that
    // the template wrote, so the position behind it exists.
    if (find_group(head, LAYER) == nullptr) {
        head.insert(std::ranges::find(head, SUBCLASS, &DxfGroup::code) + 1, {LAYER, "0"});
    }
    return head;
}

Groups write_plain_body(std::string_view type, std::span<const DxfGroup> body) {
    const auto own = OWN_TEMPLATES.find(type);
    // Types without a template of their own get a single slot for their marker, which comes first,
    // with the other groups behind it in input order. Left-over repeats would be lost here, which
    // is why is_plain rules them out.
    return order_groups(
        body, own != OWN_TEMPLATES.end() ? std::span(own->second) : std::span(&OWN_SUBCLASSES, 1));
}

}  // namespace

Groups write_entity_groups(std::string_view type, Groups groups) {
    // This has to come first: a 330 within braces would otherwise pass for the owner, and codes in
    // extended data for the entity's own.
    auto attachments = take_attachments(groups);
    const bool marked = std::ranges::any_of(groups, is_own_marker);
    if (!marked) {
        // Needs the whole entity, before the split into head and body. Marked entities keep their
        // 38.
        apply_elevation(type, groups);
        if (type == "VIEWPORT") apply_viewport_data(groups, attachments.extended_data);
    }
    const bool plain = marked && is_plain(type, groups);

    auto body_begin = marked ? std::ranges::find_if(groups, is_own_marker) : groups.begin();
    // A marked entity that is not plain skips this: common codes behind its marker, such as the 48
    // of MTEXT, are its own data there.
    if (plain || !marked) body_begin = gather_common_groups(body_begin, groups.end());
    // The head is copied out before the next line erases its groups.
    auto written = write_head(type, {groups.begin(), body_begin});
    groups.erase(groups.begin(), body_begin);

    if (plain) groups = write_plain_body(type, groups);
    // The template is chosen from the body, where group 70 still is, as 70 is not a common code.
    if (!marked) groups = order_keeping_repeats(groups, unmarked_template(type, groups));
    written.reserve(written.size() + groups.size() + attachments.application_groups.size() +
                    attachments.extended_data.size());
    append(written, std::move(groups));
    // Extended data must end the entity, so this comes after the body has been appended.
    restore_attachments(written, std::move(attachments));
    return written;
}

}  // namespace velka::dxf
