#pragma once

#include "dxf_watcher/config.hpp"

namespace velka::dxf_watcher {

struct DxfConvertResult {
    fs::path src;
    fs::path dst_dir;
    std::optional<std::string> error;
    int file_count = 0;  // the drawings that were written

    [[nodiscard]] bool ok() const { return !error; }
};

Json to_json(const DxfConvertResult& result);

// Has dxforge unpack the container into "_中间DXF" beside it and convert that into the output
// folder. Callers take turns, since containers of one folder share the intermediate one.
DxfConvertResult run_dxf_converter(const DxfConfig& config, const fs::path& container);

}  // namespace velka::dxf_watcher
