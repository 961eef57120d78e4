/*
 * Remembers for each container which drawings its conversions wrote, and uses this to clear out
 * the ones that a newer export no longer has. A run loads the earlier record, settles the output
 * against it and stores the record that comes back, which also carries the outdated drawings still
 * waiting for removal. Size and time stamp must both match the disk before a drawing is removed. A
 * record that is absent or damaged leads to nothing being removed.
 */
#include "dxf_watcher/output_record.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "base/json.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "os/door.hpp"
#include "os/folders.hpp"

namespace velka::dxf_watcher {
namespace {

constexpr auto RECORD_FILE = "dxf_outputs.json";
// Far more containers than are exported again; a forgotten one only leaves its old drawings.
constexpr std::size_t RECORDS_KEPT = 2000;

std::wstring key_of(const fs::path& path) {
    // Different spellings of one path must give one key, both for finding a container's entry and
    // for comparing output folders.
    return os::name_key(fs::path(path).make_preferred().lexically_normal());
}

// A name that stays below the output folder, of a drawing.
bool is_drawing_name(const fs::path& name) {
    // The root name is checked apart from the root directory, since "C:门板.dxf" has a drive but no
    // leading separator.
    if (name.empty() || name.has_root_name() || name.has_root_directory()) return false;
    if (std::ranges::any_of(name, [](const auto& part) { return part == ".." || part == "."; })) {
        return false;
    }
    // The key is in upper case, so "门板.dxf" and "门板.DXF" both pass.
    return os::name_key(name).ends_with(L".DXF");
}

Json to_json(const OutputRecord& record) {
    Json drawings = Json::array();
    for (const auto& drawing : record.drawings) {
        // The time is stored as a whole number of 100 ns steps, because settle_output compares it
        // for equality and any rounding would make each drawing look changed.
        drawings.push_back({{"name", path_text(drawing.name)},
                            {"size", drawing.size},
                            {"changed", drawing.changed.count()}});
    }
    return {{"output", path_text(record.output)}, {"drawings", std::move(drawings)}};
}

// One bad drawing refuses the whole record, since these entries decide what gets deleted.
std::optional<OutputRecord> parse_output_record(const Json& entry) {
    const auto output = text_member(entry, "output");
    const Json& drawings = member(entry, "drawings");
    if (!output || output->empty() || !drawings.is_array()) return std::nullopt;
    OutputRecord record{to_path(*output), {}};
    for (const Json& drawing : drawings) {
        const auto name = text_member(drawing, "name");
        const auto size = integer_member(drawing, "size");
        const auto changed = integer_member(drawing, "changed");
        // The sign is checked before the cast, which would turn -1 into 18446744073709551615.
        if (!name || !size || *size < 0 || !changed || !is_drawing_name(to_path(*name))) {
            return std::nullopt;
        }
        record.drawings.push_back(
            {to_path(*name), static_cast<std::uint64_t>(*size), FileTime(*changed)});
    }
    return record;
}

}  // namespace

std::optional<OutputRecord> load_output_record(const fs::path& config_dir,
                                               const fs::path& container) {
    const auto records = os::read_json_below(config_dir, RECORD_FILE);
    if (!records) {
        // A missing file is normal before the first conversion and is not logged; other errors
        // are.
        if (!records.error().is_not_found()) {
            log_line("[DXF] 图纸记录无法读取，不删除旧图纸: {}", records.error());
        }
        return std::nullopt;
    }
    const Json& entry = member(*records, to_utf8(key_of(container)));
    if (entry.is_null()) return std::nullopt;
    auto record = parse_output_record(entry);
    if (!record) log_line("[DXF] {} 的图纸记录已损坏，不删除旧图纸", path_text(container));
    return record;
}

// Reads the whole file, changes one entry and writes all of it back, so calls must not overlap, or
// one would undo the entry of the other.
Result<> store_output_record(const fs::path& config_dir, const fs::path& container,
                             const OutputRecord& record) {
    // Those of a file that cannot be read are lost: their containers then remove nothing.
    auto records = os::read_json_below(config_dir, RECORD_FILE).value_or(Json::object());
    // The file may be valid JSON of another kind, such as an array, which cannot hold entries by
    // key.
    if (!records.is_object()) records = Json::object();
    const auto key = to_utf8(key_of(container));
    // Erased first so that the new entry goes to the end, which keeps the order by last
    // conversion. With 2000 entries, a known container leaves 1999 and pushes nobody out, while a
    // new one costs the entry at the front.
    records.erase(key);
    while (records.size() >= RECORDS_KEPT) records.erase(records.begin());
    records[key] = to_json(record);
    return os::write_json_below(config_dir, RECORD_FILE, records);
}

SettledOutput settle_output(const std::optional<OutputRecord>& earlier, const fs::path& chosen,
                            const fs::path& output, const std::vector<FileVersion>& written,
                            bool converted_all) {
    // The written paths have native separators, so the folder gets them too before relative names
    // are formed.
    const auto folder = fs::path(output).make_preferred();
    SettledOutput settled{{folder, {}}};
    // Holds keys rather than names, so that a drawing written again in other letter case is not
    // taken for an outdated one.
    std::set<std::wstring> rewritten;
    for (const auto& drawing : written) {
        auto name = drawing.path.lexically_relative(folder);
        rewritten.insert(os::name_key(name));
        settled.record.drawings.push_back({std::move(name), drawing.size, drawing.changed});
    }
    // What was written into another folder is not this run's to judge.
    if (!earlier || key_of(earlier->output) != key_of(folder)) return settled;

    // What lies in the folder now, looked up by the same key; it includes files of the operator,
    // which no recorded drawing leads to.
    std::map<std::wstring, FileVersion> present;
    for (auto& file : drawings_below(folder)) {
        present.emplace(os::name_key(file.path.lexically_relative(folder)), std::move(file));
    }
    for (const auto& drawing : earlier->drawings) {
        const auto key = os::name_key(drawing.name);
        if (rewritten.contains(key)) continue;
        const auto entry = present.find(key);
        // Gone, or changed since, and so the operator's now.
        if (entry == present.end() || entry->second.size != drawing.size ||
            entry->second.changed != drawing.changed) {
            continue;
        }
        const auto path = entry->second.path;
        // After a partial run, a drawing that was not written may be one that failed rather than
        // one that the export dropped. It stays recorded so that a later full run can decide.
        if (!converted_all) {
            ++settled.left;
            settled.record.drawings.push_back(drawing);
        } else if (const auto gone = os::remove_file_below(
                       chosen, path.lexically_relative(fs::path(chosen).make_preferred()));
                   !gone) {
            settled.problems.push_back(
                fmt::format("无法删除旧图纸 {}: {}", path_text(path), gone.error().detail));
            // Kept in the record so that the next full run tries the removal again, for example
            // once another program has closed the file.
            settled.record.drawings.push_back(drawing);
        } else {
            ++settled.removed;
            log_line("[DXF] 🧹 已删除导出中已没有的图纸: {}", path_text(path));
        }
        // A record that names a drawing twice counts it once.
        present.erase(entry);
    }
    return settled;
}

}  // namespace velka::dxf_watcher
