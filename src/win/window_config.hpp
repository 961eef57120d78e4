#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.hpp"

// The window settings of hotkeys.json. Whatever is missing or unusable keeps its value below.
namespace velka::win {

// Whether windows are searched and activated through winseek or by our own code alone.
enum class HelperPreference { HelperFirst, OwnFirst };

// As the settings spell it.
constexpr std::string_view preference_text(HelperPreference preference) {
    return preference == HelperPreference::OwnFirst ? "内置" : "辅助库";
}

std::vector<std::string> default_speed_titles();

// The lists hold fragments of window titles.
struct WindowManagerConfig {
    std::vector<std::string> main_titles{"Velka", "Zorvik"};
    std::vector<std::string> stable_titles{
        "家具库", "抽屉",     "门",       "添加板件",     "形",
        "挂衣杆", "订单信息", "板件属性", "修改板件属性", "检查板件的尺寸是否有效"};
    // Windows that are never classified.
    std::vector<std::string> exclude_titles{"AutoCAD",          "Autodesk",          ".dxf",
                                            "板式家具生产软件", "Velka设计拆单软件", "系统设置",
                                            "生成缩略图"};
    // Windows that are classified into WindowClasses::exclude.
    std::vector<std::string> special_titles{"XamlExplorerHostIslandWindow", "ForegroundStaging",
                                            "Qt51514QWindowToolSaveBits", "打开", "另存为"};
    std::vector<std::string> capslock_titles{"家具库", "订单信息", "板件属性", "修改板件属性"};
    std::vector<std::string> speed_titles = default_speed_titles();
    // Also decides whether winseek is loaded at all.
    HelperPreference find_mode = HelperPreference::HelperFirst;
    HelperPreference activation_mode = HelperPreference::HelperFirst;
};

// The windows during which the target is sped up, and by how much.
struct SpeedWindowConfig {
    std::vector<std::string> titles = default_speed_titles();
    double factor = 20.0;
};

WindowManagerConfig load_window_manager_config(const Json& settings);
SpeedWindowConfig load_speed_window_config(const Json& settings);

}  // namespace velka::win
