#pragma once

#include <filesystem>
#include <string>

#include "base/result.hpp"

// Carries the lines of log_line over TCP to the log server.
namespace velka::config {

// log_config.json. The addresses are trimmed, and empty when absent.
struct LogConfig {
    bool enabled = true;
    std::string server_addr;
    std::string ctrl_ws_url;
};

// Fails when the file is missing or holds no JSON object.
Result<LogConfig> load_log_config(const std::filesystem::path& config_dir);

// Retires the running sender, if any, and starts one when log_config.json is enabled and names a
// numeric address. Also the way to start the first.
void restart_log_sender(const std::filesystem::path& config_dir);

}  // namespace velka::config
