#include "dxf/binary_reader.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

namespace velka::dxf {
namespace {

static_assert(std::endian::native == std::endian::little, "numbers are copied as they lie");

constexpr GroupCode TEXT_PIECE = 3;  // in MTEXT, all pieces of the text but the last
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

// Cuts the bytes after the sentinel into records.
class RecordReader {
public:
    RecordReader(std::string_view bytes, const CodePageDecoder& decode_code_page)
        : size_(bytes.size()),
          rest_(bytes.substr(BINARY_SENTINEL.size())),
          wide_codes_(has_wide_codes(rest_)),
          decoder_(decode_code_page) {}

    // The last record has the type "EOF".
    Result<DxfRecord> next() {
        if (!started_) {
            if (auto read = read_group(); !read) return fail(read.error());
            if (group_.code != TYPE) return fail("a section is expected");
            started_ = true;
        }
        const auto record_offset = group_offset_;
        DxfRecord record{std::string(group_.text()), {}};
        for (scratch_.clear(); record.type != "EOF"; scratch_.push_back(std::move(group_))) {
            if (auto read = read_group(); !read) return fail(read.error());
            if (group_.code == TYPE) break;
            if (!scratch_.empty() && scratch_.back().code == VARIABLE) {
                decoder_.note_variable(scratch_.back().text(), group_.text());
            }
        }
        // Copied so that each of a million records takes no more room than it needs.
        record.groups.assign(std::move_iterator(scratch_.begin()),
                             std::move_iterator(scratch_.end()));
        offset_ = record_offset;
        return record;
    }

    // Where the record last returned begins, or the group that could not be read.
    [[nodiscard]] std::size_t offset() const { return offset_; }

private:
    template <typename Number>
    bool take(Number& number) {
        if (rest_.size() < sizeof number) return false;
        std::memcpy(&number, rest_.data(), sizeof number);
        rest_.remove_prefix(sizeof number);
        return true;
    }

    bool take_code() {
        if (wide_codes_) return take(group_.code);
        std::uint8_t narrow = 0;
        if (!take(narrow)) return false;
        group_.code = narrow;
        return narrow != WIDE_CODE_ESCAPE || take(group_.code);
    }

    Result<> read_group() {
        for (;;) {
            offset_ = group_offset_ = size_ - rest_.size();
            if (!take_code()) return cut_off();
            if (group_.code != COMMENT) return read_value();
            if (!take_text()) return cut_off();
        }
    }

    Result<> read_value() {
        switch (group_.code <= LAST_CODE ? VALUE_KINDS[group_.code] : ValueKind::Undefined) {
        case ValueKind::Text:
            return read_text();
        case ValueKind::Chunk:
            return read_chunk();
        case ValueKind::Real:
            return read_real();
        case ValueKind::Byte:
            return read_integer<std::uint8_t>();
        case ValueKind::Int16:
            return read_integer<std::int16_t>();
        case ValueKind::Int32:
            return read_integer<std::int32_t>();
        case ValueKind::Int64:
            return read_integer<std::int64_t>();
        case ValueKind::Undefined:
            break;
        }
        return fail("undefined group code {}", group_.code);
    }

    std::optional<std::string_view> take_text() {
        const auto end = rest_.find('\0');
        if (end == std::string_view::npos) return std::nullopt;
        const auto bytes = rest_.substr(0, end);
        rest_.remove_prefix(end + 1);
        return bytes;
    }

    Result<> read_text() {
        const auto bytes = take_text();
        if (!bytes) return cut_off();
        auto text = decoder_.decode(*bytes, in_mtext_ && group_.code == TEXT_PIECE);
        if (!text) return fail(text.error());
        if (group_.code == TYPE) in_mtext_ = *text == "MTEXT";
        group_.value = std::move(*text);
        return {};
    }

    Result<> read_chunk() {
        constexpr std::string_view DIGITS = "0123456789ABCDEF";
        std::uint8_t size = 0;
        if (!take(size) || rest_.size() < size) return cut_off();
        auto& hexadecimal = group_.value.emplace<std::string>();
        for (const unsigned char byte : rest_.substr(0, size)) {
            hexadecimal += {DIGITS[byte >> 4], DIGITS[byte & 0xF]};
        }
        rest_.remove_prefix(size);
        return {};
    }

    Result<> read_real() {
        double real = 0;
        if (!take(real)) return cut_off();
        if (!std::isfinite(real)) return fail("group {} is not a finite number", group_.code);
        group_.value = real;
        return {};
    }

    template <typename Integer>
    Result<> read_integer() {
        Integer integer = 0;
        if (!take(integer)) return cut_off();
        group_.value = std::int64_t{integer};
        return {};
    }

    std::size_t size_;
    std::string_view rest_;
    bool wide_codes_;
    TextDecoder decoder_;
    bool started_ = false;
    bool in_mtext_ = false;
    DxfGroup group_;  // between records, the type of the next one
    std::size_t group_offset_ = 0;
    std::size_t offset_ = 0;
    Groups scratch_;
};

// Sorts records into their sections, tables and blocks. Whatever is out of place is a failure:
// passing over it could lose geometry.
class DrawingReader {
public:
    explicit DrawingReader(RecordReader& records) : records_(records) {}

    Result<Drawing> read() {
        const auto read =
            read_until("EOF", [&](DxfRecord record) { return read_section(std::move(record)); });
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
        for (;;) {
            auto record = records_.next();
            if (!record || record->type == end) return record;
            if (auto taken = take(std::move(*record)); !taken) return fail(taken.error());
        }
    }

    Result<DxfRecord> read_list(Records& list, std::string_view end) {
        return read_until(end, [&](DxfRecord record) -> Result<> {
            if (is_structure(record.type)) return misplaced(record);
            list.push_back(std::move(record));
            return {};
        });
    }

    Result<> read_section(DxfRecord section) {
        if (section.type != "SECTION") return misplaced(section);
        const auto end = read_section_records(std::move(section));
        return end ? Result<>() : fail(end.error());
    }

    Result<DxfRecord> read_section_records(DxfRecord section) {
        const std::string name(section.name());
        if (name == "HEADER") {
            take_variables(std::move(section.groups));
            return read_until(
                "ENDSEC", [](const DxfRecord& record) -> Result<> { return misplaced(record); });
        }
        if (name == "TABLES") {
            return read_until("ENDSEC",
                              [&](DxfRecord head) { return read_table(std::move(head)); });
        }
        if (name == "BLOCKS") {
            return read_until("ENDSEC",
                              [&](DxfRecord begin) { return read_block(std::move(begin)); });
        }
        if (name == "CLASSES") return read_list(drawing_.classes, "ENDSEC");
        if (name == "ENTITIES") return read_list(drawing_.entities, "ENDSEC");
        if (name == "OBJECTS") return read_list(drawing_.objects, "ENDSEC");
        if (name == "ACDSDATA") {
            drawing_.data_storage.push_back(std::move(section));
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

    Result<> read_table(DxfRecord head) {
        if (head.type != "TABLE") return misplaced(head);
        auto& table = drawing_.tables.emplace_back(Table{.head = std::move(head)});
        const auto end = read_until("ENDTAB", [&](DxfRecord entry) -> Result<> {
            if (entry.type != table.head.name()) return misplaced(entry);
            table.entries.push_back(std::move(entry));
            return {};
        });
        return end ? Result<>() : fail(end.error());
    }

    Result<> read_block(DxfRecord begin) {
        if (begin.type != "BLOCK") return misplaced(begin);
        if (begin.name().empty()) return fail("a block has no name");
        auto& block = drawing_.blocks.emplace_back(Block{.begin = std::move(begin)});
        auto end = read_list(block.entities, "ENDBLK");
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
