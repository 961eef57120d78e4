#pragma once

#include <filesystem>

#include "base/result.hpp"

namespace velka::log_server {

// "log-server.log" beside the program.
std::filesystem::path log_file();

// Starts collecting the lines that arrive on TCP port 3154 into the log file, until the process
// ends. A port that cannot be opened is recorded in the file, and is no failure.
Result<> start_log_service();

}  // namespace velka::log_server
