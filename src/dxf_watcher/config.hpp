#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/files.hpp"
#include "base/json_fwd.hpp"

namespace velka::dxf_watcher {

// dxf_config.json.
struct DxfConfig {
    bool enabled = false;  // whether exports are converted without being asked for
    std::string watch_dir;
    std::string output_dir;
    bool keep_intermediate_dxf = false;
    // Pieces of the export window's title, separated by commas.
    std::string trigger_window_title = "生成拆单数据,执行";
};

Json to_json(const DxfConfig& config);
// Absent members take their defaults; one of the wrong type is a failure.
Result<DxfConfig> parse_dxf_config(const Json& value);

// Writes the defaults when there is no file, and gives them for one that cannot be read.
DxfConfig load_dxf_config(const fs::path& config_dir);
Result<> save_dxf_config(const fs::path& config_dir, const DxfConfig& config);

bool title_matches_trigger(std::string_view title, std::string_view trigger_list);

// The export folder that is set in the target program, which is installed in `target_folder`.
std::optional<std::string> read_target_dxf_dir(const fs::path& target_folder);

}  // namespace velka::dxf_watcher
