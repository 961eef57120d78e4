#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// A drawing as DXF has it: sections of records, each a list of groups.
namespace velka::dxf {

using GroupCode = std::uint16_t;

// The codes that mean the same in most records.
constexpr GroupCode TYPE = 0;
constexpr GroupCode NAME = 2;
constexpr GroupCode HANDLE = 5;
constexpr GroupCode LINE_TYPE = 6;
constexpr GroupCode LAYER = 8;
constexpr GroupCode VARIABLE = 9;
constexpr GroupCode FLAGS = 70;
constexpr GroupCode SUBCLASS = 100;
constexpr GroupCode APPLICATION_BRACE =
    102;  // "{NAME" opens an application's groups, "}" ends them
constexpr GroupCode OWNER = 330;
constexpr GroupCode EXTENDED_DATA =
    1001;  // names an application; its data runs to the record's end

// Text is UTF-8; a binary chunk is held as the hexadecimal text that text DXF uses.
using DxfValue = std::variant<std::string, double, std::int64_t>;

struct DxfGroup {
    GroupCode code = 0;
    DxfValue value;

    // Empty for a number.
    [[nodiscard]] std::string_view text() const {
        const auto* const text = std::get_if<std::string>(&value);
        return text != nullptr ? std::string_view(*text) : std::string_view();
    }
    bool operator==(const DxfGroup&) const = default;
};

using Groups = std::vector<DxfGroup>;

// Of several groups with one code these take the first; without any, null, empty or 0.
const DxfGroup* find_group(std::span<const DxfGroup> groups, GroupCode code);
std::string_view text_of(std::span<const DxfGroup> groups, GroupCode code);
std::int64_t integer_of(std::span<const DxfGroup> groups, GroupCode code);

// These two add a new group at the end, though before any extended data.
void set_group(Groups& groups, DxfGroup group);
void add_if_missing(Groups& groups, DxfGroup group);
void erase_codes(Groups& groups, std::initializer_list<GroupCode> codes);
void append(Groups& groups, Groups more);

struct DxfRecord {
    std::string type;  // "LINE"; for a header variable, its name
    Groups groups;

    [[nodiscard]] std::string_view name() const { return text_of(groups, NAME); }
};

using Records = std::vector<DxfRecord>;

// The record is the visitor's to change, but lasts only for the call.
using RecordVisitor = std::function<void(DxfRecord& record)>;

// Entities are nearly all of a drawing, so they are not kept: each pass makes them anew, one at a
// time, from the file's bytes.
struct Entities {
    std::size_t count = 0;
    std::function<void(const RecordVisitor& visit)> for_each = [](const RecordVisitor&) {};
};

struct Table {
    DxfRecord head;
    Records entries;
};

struct Block {
    DxfRecord begin;
    Entities entities;
    DxfRecord end;
};

struct Drawing {
    Records header;
    Records classes;
    std::vector<Table> tables;
    std::vector<Block> blocks;
    Entities entities;
    Records objects;
    // The section ACDSDATA, its own SECTION record first. From R2013 on, solids keep their
    // geometry there.
    Records data_storage;
};

// The first release whose texts are UTF-8. Versions of this form compare as texts.
constexpr std::string_view VERSION_2007 = "AC1021";

// Null when the header does not have it.
const DxfRecord* find_variable(const Drawing& drawing, std::string_view name);

}  // namespace velka::dxf
