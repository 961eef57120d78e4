#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.hpp"

namespace velka::monitor {

inline constexpr std::string_view TARGET_PROCESS_NAME = "Panelorix.exe";

// Texts that must all occur in a title, in this order.
using TitlePattern = std::vector<std::string>;

// Which window is the target's main window, and which classes of window are treated specially.
struct MonitorConfig {
    // A title must match one of them; with none, every title passes.
    std::vector<TitlePattern> title_patterns = {{"Velka", "软件"}, {"Zorvik", "软件"}};
    // Coming to the front, these do not take the focus from the target.
    std::vector<std::string> special_window_classes = {
        "XamlExplorerHostIslandWindow", "ForegroundStaging", "Qt51514QWindowToolSaveBits", "打开",
        "另存为"};
    // Leaving the target for one of these keeps Caps Lock on.
    std::vector<std::string> capslock_window_classes = {"家具库", "订单信息", "板件属性",
                                                        "修改板件属性"};

    [[nodiscard]] bool matches_title(std::string_view title) const;
};

// From the settings document; whatever is missing or unusable keeps its default.
MonitorConfig load_monitor_config(const Json& settings);

// Whether the class name holds "HwndWrapper[Panelorix.exe;;<identifier>]".
bool is_target_class(std::string_view class_name);

}  // namespace velka::monitor
