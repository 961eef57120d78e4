#pragma once

#include <vector>

#include "dxf_watcher/config.hpp"

namespace velka::dxf_watcher {

struct DxfConvertResult {
    fs::path src;
    fs::path dst_dir;
    // What went wrong, in one line; a conversion that wrote some drawings and failed others has
    // one too, and then the drawings that were written are in `file_count`.
    std::optional<std::string> error;
    int file_count = 0;  // the drawings that were written
    // The same, a line for each drawing that failed and for each other fault.
    std::vector<std::string> problems;
    // Each drawing of the container was converted, though it may hold damaged files of another
    // kind. Only then are drawings of panels that the export no longer has removed.
    bool every_drawing = false;
    int removed_count = 0;

    [[nodiscard]] bool ok() const { return !error; }
};

Json to_json(const DxfConvertResult& result);

// Whether a line of the converter's standard error reports a failed file that is no drawing.
bool names_other_file(std::string_view line);

// Has dxforge unpack the container into "_中间DXF" beside it and convert that into the output
// folder. Drawings that came out whole are converted also when other files of the container are
// damaged. Only when every drawing converted does the output folder lose the drawings that earlier
// runs for this container wrote there and that it no longer holds; the record of those lies in
// `config_dir`. Callers take turns, since containers of one folder share the intermediate one.
DxfConvertResult run_dxf_converter(const DxfConfig& config, const fs::path& config_dir,
                                   const fs::path& container);

}  // namespace velka::dxf_watcher
