#pragma once

#include <filesystem>
#include <string>

#include "config/server_url.hpp"

// Which of the configured addresses the program talks to.
namespace velka::config {

std::string default_api_base_url();
std::string default_ws_url();

// "server_url" of server_config.json when that is allowed, else the default.
std::string resolve_api_base_url(const std::filesystem::path& config_dir);

// The first that is allowed of VELKA_WS_URL, "ws_native_url" of user_config.json and the address
// that belongs to "server_url"; else the default.
std::string resolve_ws_url(const std::filesystem::path& config_dir);

}  // namespace velka::config
