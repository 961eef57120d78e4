#include "dxf/text_writer.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/compile.h>

namespace velka::dxf {
namespace {

constexpr std::size_t BUFFER_SIZE = 256 * 1024;
// For a group's code, its two line ends and any number.
constexpr std::size_t GROUP_ROOM = 64;

// These write straight into the buffer and return the new end: a call to copy each of some million
// short pieces would take longer than all the rest.
char* put(char* out, std::int64_t integer) {
    return fmt::format_to(out, FMT_COMPILE("{}"), integer);
}

char* put(char* out, double real) {
    // Many are whole, and come out the same by the quicker way.
    if (!std::signbit(real) && real < 1e15) {
        const auto whole = static_cast<std::int64_t>(real);
        if (static_cast<double>(whole) == real) return put(out, whole);
    }
    return fmt::format_to(out, FMT_COMPILE("{}"), real);
}

// A value is one line, so line breaks and the other controls are spelled with a caret: "^J".
char* put(char* out, std::string_view text) {
    for (const char byte : text) {
        const bool is_control = static_cast<unsigned char>(byte) < ' ' && byte != '\t';
        if (is_control) *out++ = '^';
        *out++ = is_control ? static_cast<char>(byte + '@') : byte;
    }
    return out;
}

// Right-aligned in three columns.
char* put_code(char* out, GroupCode code) {
    if (code >= 1000) return put(out, std::int64_t{code});
    *out++ = code >= 100 ? static_cast<char>('0' + code / 100) : ' ';
    *out++ = code >= 10 ? static_cast<char>('0' + code / 10 % 10) : ' ';
    *out++ = static_cast<char>('0' + code % 10);
    return out;
}

char* end_line(char* out) {
    *out++ = '\r';
    *out++ = '\n';
    return out;
}

class TextWriter {
public:
    explicit TextWriter(const TextSink& sink) : sink_(sink) {}

    template <typename Value>
    void group(GroupCode code, const Value& value) {
        auto room = GROUP_ROOM;
        if constexpr (!std::is_arithmetic_v<Value>) room += 2 * std::size(value);
        if (used_ + room > buffer_.size()) {
            flush();
            buffer_.resize(std::max(buffer_.size(), room));
        }
        char* const value_line = end_line(put_code(buffer_.data() + used_, code));
        used_ = end_line(put(value_line, value)) - buffer_.data();
    }

    // `type_code` differs only for header variables.
    void record(const DxfRecord& record, GroupCode type_code = TYPE) {
        group(type_code, record.type);
        for (const auto& [code, value] : record.groups) {
            std::visit([this, code = code](const auto& held) { group(code, held); }, value);
        }
    }

    void records(const Records& records, GroupCode type_code = TYPE) {
        for (const auto& each : records) record(each, type_code);
    }

    void entities(const Entities& entities) {
        entities.for_each([&](const DxfRecord& entity) { record(entity); });
    }

    template <typename Body>
    void section(std::string_view name, Body body) {
        group(TYPE, "SECTION");
        group(NAME, name);
        body();
        group(TYPE, "ENDSEC");
    }

    Result<> finish() {
        flush();
        return outcome_;
    }

private:
    void flush() {
        if (outcome_) outcome_ = sink_({buffer_.data(), used_});
        used_ = 0;
    }

    const TextSink& sink_;
    std::vector<char> buffer_ = std::vector<char>(BUFFER_SIZE);
    std::size_t used_ = 0;
    Result<> outcome_;
};

}  // namespace

Result<> write_text_dxf(const Drawing& drawing, const TextSink& sink) {
    TextWriter out(sink);
    out.section("HEADER", [&] { out.records(drawing.header, VARIABLE); });
    out.section("CLASSES", [&] { out.records(drawing.classes); });
    out.section("TABLES", [&] {
        for (const auto& table : drawing.tables) {
            out.record(table.head);
            out.records(table.entries);
            out.group(TYPE, "ENDTAB");
        }
    });
    out.section("BLOCKS", [&] {
        for (const auto& block : drawing.blocks) {
            out.record(block.begin);
            out.entities(block.entities);
            out.record(block.end);
        }
    });
    out.section("ENTITIES", [&] { out.entities(drawing.entities); });
    out.section("OBJECTS", [&] { out.records(drawing.objects); });
    if (!drawing.data_storage.empty()) {
        out.records(drawing.data_storage);
        out.group(TYPE, "ENDSEC");
    }
    out.group(TYPE, "EOF");
    return out.finish();
}

}  // namespace velka::dxf
