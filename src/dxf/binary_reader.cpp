#include "dxf/binary_reader.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace velka::dxf {
namespace {

static_assert(std::endian::native == std::endian::little, "numbers are copied as they lie");

constexpr GroupCode TEXT_PIECE = 3;  // of an MTEXT
constexpr GroupCode LAST_TEXT_PIECE = 1;
constexpr GroupCode WIDE_CODE_ESCAPE = 255;
constexpr GroupCode COMMENT = 999;
constexpr GroupCode LAST_CODE = 1071;

enum class ValueKind : std::uint8_t { Undefined, Text, Chunk, Real, Byte, Int16, Int32, Int64 };

constexpr auto VALUE_KINDS = [] {
    using enum ValueKind;
    constexpr struct {
        GroupCode first, last;
        ValueKind kind;
    } RANGES[] = {
        {0, 9, Text},        {10, 59, Real},     {60, 79, Int16},    {90, 99, Int32},
        {100, 109, Text},    {110, 149, Real},   {160, 169, Int64},  {170, 179, Int16},
        {210, 239, Real},    {270, 289, Int16},  {290, 299, Byte},   {300, 309, Text},
        {310, 319, Chunk},   {320, 369, Text},   {370, 389, Int16},  {390, 399, Text},
        {400, 409, Int16},   {410, 419, Text},   {420, 429, Int32},  {430, 439, Text},
        {440, 459, Int32},   {460, 469, Real},   {470, 481, Text},   {999, 1003, Text},
        {1004, 1004, Chunk}, {1005, 1009, Text}, {1010, 1059, Real}, {1060, 1070, Int16},
        {1071, 1071, Int32},
    };
    std::array<ValueKind, LAST_CODE + 1> kinds{};
    for (const auto& range : RANGES) {
        std::fill(kinds.begin() + range.first, kinds.begin() + range.last + 1, range.kind);
    }
    return kinds;
}();

// Releases do not tell the width of the codes: R13 files exist with either. A file begins with
// the code 0 or a comment, and both have a second byte that settles it.
bool has_wide_codes(std::string_view groups) {
    return groups.starts_with(std::string_view("\0\0", 2)) || groups.starts_with("\xE7\x03");
}

Failure cut_off() {
    return fail("the file is cut off");
}

// Cuts the bytes after the sentinel into records. A copy reads on from the same place.
class RecordReader {
public:
    RecordReader(std::string_view bytes, const CodePageDecoder& decode_code_page)
        : size_(bytes.size()),
          rest_(bytes.substr(BINARY_SENTINEL.size())),
          wide_codes_(has_wide_codes(rest_)),
          decoder_(decode_code_page) {}

    // Fills `record`, whose room is used again. The last record has the type "EOF".
    Result<> next(DxfRecord& record) {
        if (!started_) {
            if (auto read = read_group(next_type_); !read) return read;
            if (next_type_.code != TYPE) return fail("a section is expected");
            started_ = true;
        }
        const auto record_offset = group_offset_;
        record.type = next_type_.text();
        record.groups.clear();
        if (record.type != "EOF") {
            if (auto read = read_groups(record.groups); !read) return read;
        }
        offset_ = record_offset;
        return {};
    }

    // Where the record last read begins, or the group that could not be read.
    [[nodiscard]] std::size_t offset() const { return offset_; }

private:
    template <typename Number>
    bool take(Number& number) {
        if (rest_.size() < sizeof number) return false;
        std::memcpy(&number, &rest_.front(), sizeof number);
        rest_.remove_prefix(sizeof number);
        return true;
    }

    bool take_code(GroupCode& code) {
        if (wide_codes_) return take(code);
        std::uint8_t narrow = 0;
        if (!take(narrow)) return false;
        code = narrow;
        return narrow != WIDE_CODE_ESCAPE || take(code);
    }

    // Up to the type of the next record.
    Result<> read_groups(Groups& groups) {
        for (bool after_variable = false;;) {
            auto& group = groups.emplace_back();
            if (auto read = read_group(group); !read) return read;
            if (group.code == TYPE) break;
            if (after_variable) decoder_.note_variable(groups.rbegin()[1].text(), group.text());
            after_variable = group.code == VARIABLE;
        }
        next_type_ = std::move(groups.back());
        groups.pop_back();
        in_mtext_ = next_type_.text() == "MTEXT";
        return {};
    }

    Result<> read_group(DxfGroup& group) {
        for (;;) {
            offset_ = group_offset_ = size_ - rest_.size();
            if (!take_code(group.code)) return cut_off();
            if (group.code != COMMENT) return read_value(group);
            if (!take_text()) return cut_off();
        }
    }

    Result<> read_value(DxfGroup& group) {
        switch (group.code <= LAST_CODE ? VALUE_KINDS[group.code] : ValueKind::Undefined) {
        case ValueKind::Text:
            return read_text(group);
        case ValueKind::Chunk:
            return read_chunk(group);
        case ValueKind::Real:
            return read_real(group);
        case ValueKind::Byte:
            return read_integer<std::uint8_t>(group);
        case ValueKind::Int16:
            return read_integer<std::int16_t>(group);
        case ValueKind::Int32:
            return read_integer<std::int32_t>(group);
        case ValueKind::Int64:
            return read_integer<std::int64_t>(group);
        case ValueKind::Undefined:
            break;
        }
        return fail("undefined group code {}", group.code);
    }

    std::optional<std::string_view> take_text() {
        // Texts are so short that a loop is quicker than a call to memchr.
        const std::size_t end = std::ranges::find(rest_, '\0') - rest_.begin();
        if (end == rest_.size()) return std::nullopt;
        const auto bytes = rest_.substr(0, end);
        rest_.remove_prefix(end + 1);
        return bytes;
    }

    Result<> read_text(DxfGroup& group) {
        const auto bytes = take_text();
        if (!bytes) return cut_off();
        if (decoder_.leaves_alone(*bytes)) {
            // A new group holds an empty text, and filling that spares a copy.
            std::get<std::string>(group.value).append(*bytes);
            return {};
        }
        if (decoder_.is_within_character() && group.code != TEXT_PIECE &&
            group.code != LAST_TEXT_PIECE) {
            return fail("a text ends within a character");
        }
        auto text = decoder_.decode(*bytes, in_mtext_ && group.code == TEXT_PIECE);
        if (!text) return fail(text.error());
        group.value = std::move(*text);
        return {};
    }

    Result<> read_chunk(DxfGroup& group) {
        constexpr std::string_view DIGITS = "0123456789ABCDEF";
        std::uint8_t size = 0;
        if (!take(size) || rest_.size() < size) return cut_off();
        auto& hexadecimal = group.value.emplace<std::string>();
        for (const unsigned char byte : rest_.substr(0, size)) {
            hexadecimal += {DIGITS[byte >> 4], DIGITS[byte & 0xF]};
        }
        rest_.remove_prefix(size);
        return {};
    }

    Result<> read_real(DxfGroup& group) {
        double real = 0;
        if (!take(real)) return cut_off();
        if (!std::isfinite(real)) return fail("group {} is not a finite number", group.code);
        group.value = real;
        return {};
    }

    template <typename Integer>
    Result<> read_integer(DxfGroup& group) {
        Integer integer = 0;
        if (!take(integer)) return cut_off();
        group.value = std::int64_t{integer};
        return {};
    }

    std::size_t size_;
    std::string_view rest_;
    bool wide_codes_;
    TextDecoder decoder_;
    bool started_ = false;
    bool in_mtext_ = false;
    DxfGroup next_type_;
    std::size_t group_offset_ = 0;
    std::size_t offset_ = 0;
};

// Sorts records into their sections, tables and blocks. Whatever is out of place is a failure:
// passing over it could lose geometry.
class DrawingReader {
public:
    explicit DrawingReader(RecordReader& records) : records_(records) {}

    Result<Drawing> read() {
        const auto read =
            read_until("EOF", [&](DxfRecord& record) { return read_section(record); });
        if (!read) return fail(read.error());
        return std::move(drawing_);
    }

private:
    static Failure misplaced(const DxfRecord& record) {
        return fail("unexpected record \"{}\"", record.type);
    }

    static bool is_structure(std::string_view type) {
        constexpr std::string_view TYPES[] = {"SECTION", "ENDSEC", "TABLE", "ENDTAB",
                                              "BLOCK",   "ENDBLK", "EOF",   ""};
        return std::ranges::find(TYPES, type) != std::end(TYPES);
    }

    // Hands over each record before the one of the type `end`, and returns that one.
    template <typename Take>
    Result<DxfRecord> read_until(std::string_view end, Take take) {
        for (DxfRecord record;;) {
            if (auto read = records_.next(record); !read) return fail(read.error());
            if (record.type == end) return record;
            if (auto taken = take(record); !taken) return fail(taken.error());
        }
    }

    Result<DxfRecord> read_list(Records& list, std::string_view end) {
        return read_until(end, [&](const DxfRecord& record) -> Result<> {
            if (is_structure(record.type)) return misplaced(record);
            list.push_back(record);
            return {};
        });
    }

    Result<DxfRecord> read_entities(Entities& entities, std::string_view end) {
        const auto start = records_;
        auto last = read_until(end, [&](const DxfRecord& record) -> Result<> {
            ++entities.count;
            return is_structure(record.type) ? misplaced(record) : Result<>();
        });
        entities.for_each = [start, count = entities.count](const RecordVisitor& visit) {
            auto records = start;
            DxfRecord record;
            for (std::size_t index = 0; index < count; ++index) {
                // These bytes have been read before, so this would be a fault of ours.
                if (!records.next(record)) throw std::logic_error("the drawing has changed");
                visit(record);
            }
        };
        return last;
    }

    Result<> read_section(DxfRecord& section) {
        if (section.type != "SECTION") return misplaced(section);
        const auto end = read_section_records(section);
        return end ? Result<>() : fail(end.error());
    }

    Result<DxfRecord> read_section_records(DxfRecord& section) {
        const auto name = section.name();
        if (name == "HEADER") {
            take_variables(std::move(section.groups));
            return read_until(
                "ENDSEC", [](const DxfRecord& record) -> Result<> { return misplaced(record); });
        }
        if (name == "TABLES") {
            return read_until("ENDSEC", [&](const DxfRecord& head) { return read_table(head); });
        }
        if (name == "BLOCKS") {
            return read_until("ENDSEC", [&](const DxfRecord& begin) { return read_block(begin); });
        }
        if (name == "ENTITIES") {
            if (drawing_.entities.count != 0) return fail("a second section of entities");
            return read_entities(drawing_.entities, "ENDSEC");
        }
        if (name == "CLASSES") return read_list(drawing_.classes, "ENDSEC");
        if (name == "OBJECTS") return read_list(drawing_.objects, "ENDSEC");
        if (name == "ACDSDATA") {
            drawing_.data_storage.push_back(section);
            return read_list(drawing_.data_storage, "ENDSEC");
        }
        if (Records unused; name == "THUMBNAILIMAGE") return read_list(unused, "ENDSEC");
        return fail("unknown section \"{}\"", name);
    }

    void take_variables(Groups groups) {
        for (auto& group : groups) {
            if (group.code == VARIABLE) {
                drawing_.header.push_back({std::string(group.text()), {}});
            } else if (!drawing_.header.empty()) {
                drawing_.header.back().groups.push_back(std::move(group));
            }
        }
    }

    Result<> read_table(const DxfRecord& head) {
        if (head.type != "TABLE") return misplaced(head);
        auto& table = drawing_.tables.emplace_back(Table{.head = head});
        const auto end = read_until("ENDTAB", [&](const DxfRecord& entry) -> Result<> {
            if (entry.type != table.head.name()) return misplaced(entry);
            table.entries.push_back(entry);
            return {};
        });
        return end ? Result<>() : fail(end.error());
    }

    Result<> read_block(const DxfRecord& begin) {
        if (begin.type != "BLOCK") return misplaced(begin);
        if (begin.name().empty()) return fail("a block has no name");
        auto& block = drawing_.blocks.emplace_back(Block{.begin = begin});
        auto end = read_entities(block.entities, "ENDBLK");
        if (!end) return fail(end.error());
        block.end = std::move(*end);
        return {};
    }

    RecordReader& records_;
    Drawing drawing_;
};

}  // namespace

Result<Drawing> read_binary_dxf(std::string_view bytes, const CodePageDecoder& decode_code_page) {
    if (!bytes.starts_with(BINARY_SENTINEL)) return fail("no binary DXF sentinel at offset 0");
    RecordReader records(bytes, decode_code_page);
    auto drawing = DrawingReader(records).read();
    if (!drawing) return fail("{} at offset {}", drawing.error(), records.offset());
    return drawing;
}

}  // namespace velka::dxf
