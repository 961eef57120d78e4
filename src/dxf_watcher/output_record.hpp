#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dxf_watcher/exports.hpp"

// What each container's conversions wrote, kept in the configuration folder, so that a new export
// removes only the drawings of its own that it no longer has, and never what the operator or
// another container put beside them.
namespace velka::dxf_watcher {

struct WrittenDrawing {
    fs::path name;  // below the output folder
    std::uint64_t size = 0;
    FileTime changed{};
};

struct OutputRecord {
    fs::path output;
    std::vector<WrittenDrawing> drawings;
};

// Nothing for a container that has none, and for one whose record cannot be read.
std::optional<OutputRecord> load_output_record(const fs::path& config_dir,
                                               const fs::path& container);
// The records of the containers converted last are kept; the oldest are forgotten.
Result<> store_output_record(const fs::path& config_dir, const fs::path& container,
                             const OutputRecord& record);

struct SettledOutput {
    OutputRecord record;  // for the next run
    int removed = 0;
    // Outdated drawings that stay, because the run did not convert every drawing.
    int left = 0;
    std::vector<std::string> problems;
};

// After a run that wrote `written` below `output`. When it converted every drawing of the
// container, the drawings that `earlier` has in that folder, that it did not write again and that
// nobody changed since, are removed; otherwise they stay, and stay recorded. The removal goes
// down from `chosen`, the folder that the operator chose, which holds `output`: a link on the way
// is refused.
SettledOutput settle_output(const std::optional<OutputRecord>& earlier, const fs::path& chosen,
                            const fs::path& output, const std::vector<FileVersion>& written,
                            bool converted_all);

}  // namespace velka::dxf_watcher
