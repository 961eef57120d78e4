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

// What has to be known of all entities before the first is written.
struct Survey {
    UsedNames names;
    std::vector<std::uint64_t> handles;  // those of the blocks first
};

Survey survey_entities(const Drawing& drawing) {
    Survey survey;
    const RecordVisitor note = [&](const DxfRecord& entity) {
        survey.names.note_record(entity);
        survey.handles.push_back(handle_number(entity));
    };
    for (const auto& block : drawing.blocks) block.entities.for_each(note);
    drawing.entities.for_each(note);
    return survey;
}

// The block records that a list of entities may belong to; only the section ENTITIES has two.
struct Spaces {
    std::string usual;
    std::string paper = usual;

    [[nodiscard]] const std::string& of(const DxfRecord& entity) const {
        const auto owner = owner_of(entity);
        if (equals_ignore_case(owner, usual)) return usual;
        const bool flagged = integer_of(entity.groups, IN_PAPER_SPACE) != 0;
        return flagged || equals_ignore_case(owner, paper) ? paper : usual;
    }
};

// Vertices, attributes and the record that ends them belong to the entity that they follow.
bool is_follower(std::string_view type) {
    return type == "VERTEX" || type == "ATTRIB" || type == "SEQEND";
}

// The dialect drops this flag, but a reader that ignores owners would then cut the sheet's frame.
void flag_as_paper_space(Groups& written) {
    const auto marker = std::ranges::find(written, SUBCLASS, &DxfGroup::code);
    written.insert(marker + 1, {IN_PAPER_SPACE, std::int64_t{1}});
}

// Takes the entities' handles from the front of `handles`.
void lay_out_entities(Entities& entities, std::span<const std::uint64_t>& handles, Spaces spaces) {
    std::vector own_handles(handles.begin(),
                            handles.begin() + static_cast<std::ptrdiff_t>(entities.count));
    handles = handles.subspan(entities.count);

    entities.for_each = [input = std::move(entities.for_each), own_handles = std::move(own_handles),
                         spaces = std::move(spaces)](const RecordVisitor& visit) {
        auto handle = own_handles.begin();
        std::string leader;
        bool on_paper = false;
        input([&](DxfRecord& entity) {
            set_handle(entity, *handle++);
            spell_references_alike(entity.groups);
            const bool follows = !leader.empty() && is_follower(entity.type);
            set_owner(entity, follows ? leader : spaces.of(entity));
            if (!follows) {
                leader = text_of(entity.groups, HANDLE);
                on_paper = owner_of(entity) != spaces.usual;
            }
            entity.groups = write_entity_groups(entity.type, std::move(entity.groups));
            if (on_paper) flag_as_paper_space(entity.groups);
            visit(entity);
        });
    };
}

void lay_out_block(Block& block, const std::string& owner, Handles& handles) {
    for (auto* const record : {&block.begin, &block.end}) {
        handles.of(*record);
        set_owner(*record, owner);
        erase_codes(record->groups, {370, 48, 60, 39, 210, 220, 230});
        add_if_missing(record->groups, {LAYER, "0"});
    }
    lay_out(block.begin, BLOCK_TEMPLATE);
    add_if_missing(block.begin.groups, {XREF_PATH, ""});
    erase_codes(block.end.groups, {IN_PAPER_SPACE});
    lay_out(block.end, ENDBLK_TEMPLATE);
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
    auto survey = survey_entities(drawing);
    Handles handles(drawing, survey.handles);
    complete_tables(drawing, std::move(survey.names));
    complete_objects(drawing, handles);
    lay_out_tables(drawing, handles);

    const auto blocks = block_handles(drawing, handles);
    std::span<const std::uint64_t> entity_handles = survey.handles;
    for (auto& block : drawing.blocks) {
        const auto& owner = blocks.at(to_upper(block.begin.name()));
        lay_out_block(block, owner, handles);
        lay_out_entities(block.entities, entity_handles, {owner});
    }
    lay_out_entities(drawing.entities, entity_handles,
                     {blocks.at(to_upper(MODEL_SPACE)), blocks.at(to_upper(PAPER_SPACE))});

    if (!holds_solids(drawing.data_storage)) drawing.data_storage.clear();
    for (auto& record : drawing.data_storage) spell_references_alike(record.groups);
    drawing.header = tiangong_header(drawing, drawing_name, handles.seed());
    return drawing;
}

}  // namespace velka::dxf
