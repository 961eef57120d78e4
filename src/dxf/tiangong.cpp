#include "dxf/tiangong.hpp"

#include <algorithm>
#include <map>

#include "base/text.hpp"
#include "dxf/entities.hpp"
#include "dxf/group_template.hpp"
#include "dxf/header.hpp"
#include "dxf/objects.hpp"
#include "dxf/tables.hpp"

namespace velka::dxf {
namespace {

constexpr GroupCode XREF_PATH = 1;
constexpr GroupCode IN_PAPER_SPACE = 67;

constexpr TemplateSlot BLOCK_TEMPLATE[] = {5,  330, "AcDbEntity", 67, 8, "AcDbBlockBegin", 2, 70,
                                           10, 20,  30,           3,  1};
constexpr TemplateSlot ENDBLK_TEMPLATE[] = {5, 330, "AcDbEntity", 8, "AcDbBlockEnd"};

// The handles of the block records, by name in upper case.
using BlockHandles = std::map<std::string, std::string>;

BlockHandles block_handles(Drawing& drawing, Handles& handles) {
    BlockHandles by_name;
    for (auto& record : table_entries(drawing, "BLOCK_RECORD")) {
        by_name.emplace(to_upper(record.name()), handles.of(record));
    }
    return by_name;
}

// `space_of(entity)` gives its block record. Vertices, attributes and the record that ends them
// belong to the entity that they follow.
template <typename SpaceOf>
void lay_out_entities(Records& entities, Handles& handles, SpaceOf space_of) {
    std::string leader;
    for (auto& entity : entities) {
        const std::string_view type = entity.type;
        auto handle = handles.of(entity);
        const bool follows =
            !leader.empty() && (type == "VERTEX" || type == "ATTRIB" || type == "SEQEND");
        set_owner(entity, follows ? leader : space_of(entity));
        if (!follows) leader = std::move(handle);
        entity.groups = write_entity_groups(type, std::move(entity.groups));
    }
}

void lay_out_block(Block& block, const std::string& owner, Handles& handles) {
    for (auto* const record : {&block.begin, &block.end}) {
        handles.of(*record);
        set_owner(*record, owner);
        erase_codes(record->groups, {370, 48, 60, 39, 210, 220, 230});
        add_if_missing(record->groups, {LAYER, "0"});
    }
    add_if_missing(block.begin.groups, {XREF_PATH, ""});
    lay_out(block.begin, BLOCK_TEMPLATE);
    erase_codes(block.end.groups, {IN_PAPER_SPACE});
    lay_out(block.end, ENDBLK_TEMPLATE);
    lay_out_entities(block.entities, handles, [&](const DxfRecord&) { return owner; });
}

// The dialect has no flag for paper space, so the owner alone must tell the two spaces apart.
void lay_out_spaces(Records& entities, const BlockHandles& blocks, Handles& handles) {
    const auto& model = blocks.at(to_upper(MODEL_SPACE));
    const auto& paper = blocks.at(to_upper(PAPER_SPACE));
    lay_out_entities(entities, handles, [&](const DxfRecord& entity) {
        const auto owner = owner_of(entity);
        if (equals_ignore_case(owner, model)) return model;
        const bool on_paper =
            equals_ignore_case(owner, paper) || integer_of(entity.groups, IN_PAPER_SPACE) != 0;
        return on_paper ? paper : model;
    });
}

// Otherwise the section holds no more than thumbnails.
bool holds_solids(const Records& data_storage) {
    return std::ranges::any_of(data_storage, [](const DxfRecord& record) {
        return record.type == "ACDSRECORD" &&
               std::ranges::find(record.groups, DxfGroup{NAME, "ASM_Data"}) != record.groups.end();
    });
}

}  // namespace

Drawing build_tiangong_dxf(Drawing drawing, std::string_view drawing_name) {
    Handles handles(drawing);
    complete_tables(drawing);
    complete_objects(drawing, handles);
    lay_out_tables(drawing, handles);

    const auto blocks = block_handles(drawing, handles);
    for (auto& block : drawing.blocks) {
        lay_out_block(block, blocks.at(to_upper(block.begin.name())), handles);
    }
    lay_out_spaces(drawing.entities, blocks, handles);

    if (!holds_solids(drawing.data_storage)) drawing.data_storage.clear();
    drawing.header = tiangong_header(drawing, drawing_name, handles.seed());
    return drawing;
}

}  // namespace velka::dxf
