#include "dxf/tables.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "dxf/group_template.hpp"

namespace velka::dxf {
namespace {

constexpr GroupCode TEXT_STYLE = 7;
constexpr GroupCode DIMENSION_STYLE = 3;
constexpr GroupCode SECOND_BLOCK_NAME = 3;
constexpr auto ENTRY = "AcDbSymbolTableRecord";

struct TableKind {
    std::string_view name;
    GroupTemplate entry_template;
    std::vector<std::string_view> standard_names;
    Groups new_entry;  // what an entry that has to be supplied holds besides its name and flags
};

const TableKind TABLE_KINDS[] = {
    {"VPORT", {5, 330, ENTRY, "AcDbViewportTableRecord", 2, 70}},
    {"LTYPE",
     {5, 330, ENTRY, "AcDbLinetypeTableRecord", 2, 70},
     {"ByBlock", "ByLayer", "Continuous"},
     {{3, ""}, {72, 65}, {73, 0}, {40, 0.0}}},
    {"LAYER",
     {5, 330, ENTRY, "AcDbLayerTableRecord", 2, 70, 62, 6, 290, 370, 390, 347},
     {"0"},
     {{62, 7}, {6, "Continuous"}}},
    {"STYLE",
     {5, 330, ENTRY, "AcDbTextStyleTableRecord", 2, 70, 40, 41, 50, 71, 42, 3, 4},
     {"Standard"},
     {{40, 0.0}, {41, 1.0}, {50, 0.0}, {71, 0}, {42, 2.5}, {3, "txt"}, {4, ""}}},
    {"VIEW", {5, 330, ENTRY, "AcDbViewTableRecord", 2, 70}},
    {"UCS", {5, 330, ENTRY, "AcDbUCSTableRecord", 2, 70}},
    {"APPID", {5, 330, ENTRY, "AcDbRegAppTableRecord", 2, 70}, {"ACAD"}},
    {"DIMSTYLE", {105, 330, ENTRY, "AcDbDimStyleTableRecord", 2, 70}, {"Standard"}},
    {"BLOCK_RECORD",
     {5, 330, ENTRY, "AcDbBlockTableRecord", 2, 340, 70, 280, 281},
     {MODEL_SPACE, PAPER_SPACE},
     {{280, 1}, {281, 0}}},
};

const GroupTemplate TABLE_TEMPLATE = {2, 5, 330, "AcDbSymbolTable", 70};

void note_tables_and_blocks(UsedNames& used, const Drawing& drawing) {
    for (const auto& table : drawing.tables) {
        for (const auto& entry : table.entries) used.note_record(entry);
    }
    for (const auto& block : drawing.blocks) {
        used.note("BLOCK_RECORD", block.begin.name());
        used.note_record(block.begin);
    }
}

std::vector<Table> in_standard_order(std::vector<Table> given) {
    std::vector<Table> tables;
    for (const auto& kind : TABLE_KINDS) {
        auto& table = tables.emplace_back(Table{{"TABLE", {{NAME, std::string(kind.name)}}}});
        for (auto& part : given) {
            if (part.head.name() != kind.name) continue;
            table.head = part.head;
            std::ranges::move(part.entries, std::back_inserter(table.entries));
        }
    }
    return tables;
}

// R12 spells the blocks of the two spaces "$MODEL_SPACE", R13 and R14 "*MODEL_SPACE".
void rename_space(Drawing& drawing, std::string_view space) {
    const bool has_starred = std::ranges::any_of(drawing.blocks, [&](const Block& block) {
        return equals_ignore_case(block.begin.name(), space);
    });
    const auto old_name = has_starred ? std::string(space) : replace_all(space, "*", "$");
    for (auto& block : drawing.blocks) {
        if (!equals_ignore_case(block.begin.name(), old_name)) continue;
        set_group(block.begin.groups, {NAME, std::string(space)});
        set_group(block.begin.groups, {SECOND_BLOCK_NAME, std::string(space)});
    }
    for (auto& record : table_entries(drawing, "BLOCK_RECORD")) {
        if (equals_ignore_case(record.name(), old_name))
            set_group(record.groups, {NAME, std::string(space)});
    }
}

void supply_entries(Table& table, const TableKind& kind, const UsedNames::Names& used) {
    std::set<std::string> known;  // names are the same in any case
    for (const auto& entry : table.entries) known.insert(to_upper(entry.name()));

    const auto supply = [&](std::string_view name) {
        if (!known.insert(to_upper(name)).second) return;
        table.entries.push_back({std::string(kind.name), {{NAME, std::string(name)}, {FLAGS, 0}}});
        append(table.entries.back().groups, kind.new_entry);
    };
    std::ranges::for_each(kind.standard_names, supply);
    std::ranges::for_each(used, supply);
}

void supply_empty_blocks(Drawing& drawing) {
    std::set<std::string> known;
    for (const auto& block : drawing.blocks) known.insert(to_upper(block.begin.name()));
    for (const auto& record : table_entries(drawing, "BLOCK_RECORD")) {
        const std::string name(record.name());
        if (name.empty() || !known.insert(to_upper(name)).second) continue;
        drawing.blocks.push_back({
            .begin = {"BLOCK",
                      {{NAME, name},
                       {FLAGS, 0},
                       {10, 0.0},
                       {20, 0.0},
                       {30, 0.0},
                       {SECOND_BLOCK_NAME, name}}},
            .end = {"ENDBLK", {}},
        });
    }
}

// Since R13 each dash of a line type is followed by its kind.
void supply_dash_kinds(Groups& groups) {
    constexpr GroupCode DASH = 49;
    constexpr GroupCode DASH_KIND = 74;
    if (find_group(groups, DASH_KIND) != nullptr) return;
    Groups completed;
    for (const auto& group : groups) {
        completed.push_back(group);
        if (group.code == DASH) completed.push_back({DASH_KIND, 0});
    }
    groups = std::move(completed);
}

// Before R2000 a dimension style names its arrow blocks; later it holds their handles.
void point_at_arrow_blocks(Groups& groups, Records& block_records, Handles& handles) {
    constexpr std::pair<GroupCode, GroupCode> ARROW_CODES[] = {{5, 342}, {6, 343}, {7, 344}};
    for (const auto& [name_code, handle_code] : ARROW_CODES) {
        const std::string name(text_of(groups, name_code));
        erase_codes(groups, {name_code});
        // The blocks of the built-in arrows have an underscore before their name.
        const auto block = std::ranges::find_if(block_records, [&](const DxfRecord& record) {
            return equals_ignore_case(record.name(), name) ||
                   equals_ignore_case(record.name(), "_" + name);
        });
        if (!name.empty() && block != block_records.end()) {
            add_if_missing(groups, {handle_code, handles.of(*block)});
        }
    }
}

}  // namespace

void UsedNames::note(std::string_view table, std::string_view name) {
    if (auto& names = names_[table]; !name.empty() && !names.contains(name)) names.emplace(name);
}

void UsedNames::note_record(const DxfRecord& record) {
    const std::string_view type = record.type;
    const bool is_text = type == "TEXT" || type == "MTEXT" || type == "ATTRIB" || type == "ATTDEF";
    const bool is_dimension = type == "DIMENSION" || type == "LEADER";
    for (const auto& group : record.groups) {
        if (group.code == LAYER) note("LAYER", group.text());
        if (group.code == LINE_TYPE && type != "DIMSTYLE") note("LTYPE", group.text());
        if (group.code == TEXT_STYLE && is_text) note("STYLE", group.text());
        if (group.code == DIMENSION_STYLE && is_dimension) note("DIMSTYLE", group.text());
        if (group.code == EXTENDED_DATA) note("APPID", group.text());
    }
}

void complete_tables(Drawing& drawing, UsedNames used) {
    drawing.tables = in_standard_order(std::move(drawing.tables));
    rename_space(drawing, MODEL_SPACE);
    rename_space(drawing, PAPER_SPACE);
    note_tables_and_blocks(used, drawing);
    for (auto table = drawing.tables.begin(); const auto& kind : TABLE_KINDS) {
        supply_entries(*table++, kind, used.in(kind.name));
    }
    supply_empty_blocks(drawing);
}

Records& table_entries(Drawing& drawing, std::string_view table) {
    const auto* const kind = std::ranges::find(TABLE_KINDS, table, &TableKind::name);
    return drawing.tables.at(kind - std::begin(TABLE_KINDS)).entries;
}

void lay_out_tables(Drawing& drawing, Handles& handles) {
    auto& block_records = table_entries(drawing, "BLOCK_RECORD");
    for (auto& record : block_records) erase_codes(record.groups, {67});
    for (auto& line_type : table_entries(drawing, "LTYPE")) supply_dash_kinds(line_type.groups);
    for (auto& style : table_entries(drawing, "DIMSTYLE")) {
        point_at_arrow_blocks(style.groups, block_records, handles);
    }

    for (auto table = drawing.tables.begin(); const auto& kind : TABLE_KINDS) {
        auto& [head, entries] = *table++;
        const auto handle = handles.of(head);
        set_owner(head, NO_HANDLE);
        set_group(head.groups, {FLAGS, std::min<std::int64_t>(std::ssize(entries), INT16_MAX)});
        auto head_template = TABLE_TEMPLATE;
        if (kind.name == "DIMSTYLE") head_template.emplace_back("AcDbDimStyleTable");
        lay_out(head, head_template);

        for (auto& entry : entries) {
            handles.of(entry);
            set_owner(entry, handle);
            lay_out(entry, kind.entry_template);
        }
    }
}

}  // namespace velka::dxf
