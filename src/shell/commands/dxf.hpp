#pragma once

#include <optional>
#include <string>

#include "shell/commands/command.hpp"

// The export watcher, as the speed page's advanced panel sees it.
namespace velka::shell {

Result<Json> get_dxf_config();
Result<> set_dxf_config(const AnyValue& config);

// These answer only when the conversions have ended, so they run off the UI thread; they touch
// nothing of App but the target finder.
Result<Json> dxf_scan_now(App& app);
Result<> dxf_clear_processed();

// Nothing when the operator cancels.
std::optional<std::string> dxf_pick_dir(const PageWindow& window,
                                        const std::optional<std::string>& initial_dir);
// The export folder that is set in the running target.
Result<std::string> get_target_dxf_dir(App& app);

}  // namespace velka::shell
