#include "dxf/text_writer.hpp"

#include <algorithm>

#include <fmt/compile.h>

namespace velka::dxf {
namespace {

constexpr std::size_t FLUSH_SIZE = 256 * 1024;
constexpr std::string_view LINE_END = "\r\n";

class TextWriter {
public:
    explicit TextWriter(const TextSink& sink) : sink_(sink) {}

    template <typename Value>
    void group(GroupCode code, const Value& value) {
        // Codes stand right-aligned in three columns.
        put(std::string_view(code < 10 ? "  " : code < 100 ? " " : ""));
        put(std::int64_t{code});
        put(LINE_END);
        put_value(value);
        put(LINE_END);
    }

    // `type_code` differs only for header variables.
    void record(const DxfRecord& record, GroupCode type_code = TYPE) {
        group(type_code, record.type);
        for (const auto& [code, value] : record.groups) {
            std::visit([this, code = code](const auto& held) { group(code, held); }, value);
        }
        if (buffer_.size() >= FLUSH_SIZE) flush();
    }

    void records(const Records& records, GroupCode type_code = TYPE) {
        for (const auto& each : records) record(each, type_code);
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
    void put(std::string_view text) { buffer_.append(text); }
    void put(std::int64_t integer) {
        const fmt::format_int digits(integer);
        put({digits.data(), digits.size()});
    }

    void put_value(std::int64_t integer) { put(integer); }
    void put_value(double real) { fmt::format_to(fmt::appender(buffer_), FMT_COMPILE("{}"), real); }

    // A value is one line, so line breaks and the other controls are spelled with a caret: "^J".
    void put_value(std::string_view text) {
        for (const char byte : text) {
            const bool is_control = static_cast<unsigned char>(byte) < ' ' && byte != '\t';
            if (is_control) buffer_.push_back('^');
            buffer_.push_back(is_control ? static_cast<char>(byte + '@') : byte);
        }
    }

    void flush() {
        if (outcome_) outcome_ = sink_({buffer_.data(), buffer_.size()});
        buffer_.clear();
    }

    const TextSink& sink_;
    fmt::memory_buffer buffer_;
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
            out.records(block.entities);
            out.record(block.end);
        }
    });
    out.section("ENTITIES", [&] { out.records(drawing.entities); });
    out.section("OBJECTS", [&] { out.records(drawing.objects); });
    if (!drawing.data_storage.empty()) {
        out.records(drawing.data_storage);
        out.group(TYPE, "ENDSEC");
    }
    out.group(TYPE, "EOF");
    return out.finish();
}

}  // namespace velka::dxf
