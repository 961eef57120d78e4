#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "base/json_fwd.hpp"
#include "base/result.hpp"

// The settings document, hotkeys.json. Each reader takes its own keys from it.
namespace velka::config {

inline constexpr auto GLOBAL_SETTINGS = "全局设置";

Json default_settings();

// Fails with "<path>: <the system's message>" or "解析失败: <the reader's message>".
Result<Json> read_settings(const std::filesystem::path& config_dir);

enum class IfMissing { Fail, StartEmpty };

// Reads the document, lets `edit` change it and writes it back, while no other writer can. When
// `edit` fails nothing is written. A file that cannot be read ("读 hotkeys.json 失败: …") or parsed
// ("解析 hotkeys.json 失败: …") is left as it is.
Result<> update_settings(const std::filesystem::path& config_dir,
                         const std::function<Result<>(Json& settings)>& edit,
                         IfMissing if_missing = IfMissing::Fail);

// For a writer that replaces the file whole: runs it under the same lock.
Result<> with_settings_locked(const std::function<Result<>()>& write);

}  // namespace velka::config
