#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "base/json_fwd.hpp"

// The backup control channel: a second connection, over which only a signed shutdown can come.
namespace velka::link {

enum class CtrlVerdict { Shutdown, OtherCommand, OtherMachine, Expired, BadSignature };

// `now` is in seconds since 1970.
CtrlVerdict judge_ctrl_frame(const Json& frame, std::string_view machine_id, std::string_view key,
                             std::int64_t now);

// It reconnects for as long as the process lives.
void start_ctrl_backup(const std::filesystem::path& config_dir);

}  // namespace velka::link
