#include "win/window_config.hpp"

#include "base/json.hpp"

namespace velka::win {
namespace {

using Titles = std::vector<std::string>;

struct TitleList {
    std::string_view section;
    std::string_view key;
    Titles WindowManagerConfig::* titles;
};

constexpr std::string_view GLOBAL_SECTION = "全局设置";
constexpr TitleList MAIN_LIST{"主窗口配置", "主窗口标题列表", &WindowManagerConfig::main_titles};
constexpr TitleList SPEED_LIST{"速度窗口配置", "速度窗口标题", &WindowManagerConfig::speed_titles};

// The operator may empty these, which a value that is no list does too.
constexpr TitleList EMPTIABLE_LISTS[] = {
    {"排除窗口配置", "排除窗口标题", &WindowManagerConfig::exclude_titles},
    {"特殊窗口配置", "特殊窗口标题", &WindowManagerConfig::special_titles},
    {"Capslock窗口配置", "Capslock窗口标题", &WindowManagerConfig::capslock_titles},
    SPEED_LIST};

std::optional<Titles> read_titles(const Json& settings, const TitleList& list) {
    const Json& section = member(settings, list.section);
    if (!section.contains(std::string(list.key))) return std::nullopt;
    return texts_member(section, list.key).value_or(Titles{});
}

void read_titles_unless_empty(const Json& settings, const TitleList& list, Titles& titles) {
    auto read = read_titles(settings, list);
    if (read && !read->empty()) titles = std::move(*read);
}

HelperPreference read_preference(const Json& settings, std::string_view key) {
    const auto text = text_member(member(settings, GLOBAL_SECTION), key);
    return text == preference_text(HelperPreference::OwnFirst) ? HelperPreference::OwnFirst
                                                               : HelperPreference::HelperFirst;
}

}  // namespace

Titles default_speed_titles() {
    return {"更新孔槽", "手机分享", "检查板件的尺寸是否有效", "导出 Excel 物料清单"};
}

WindowManagerConfig load_window_manager_config(const Json& settings) {
    WindowManagerConfig config;
    config.find_mode = read_preference(settings, "子窗口查找方式");
    config.activation_mode = read_preference(settings, "子窗口激活方式");
    read_titles_unless_empty(settings, MAIN_LIST, config.main_titles);
    for (const TitleList& list : EMPTIABLE_LISTS) {
        if (auto titles = read_titles(settings, list)) config.*list.titles = std::move(*titles);
    }
    return config;
}

SpeedWindowConfig load_speed_window_config(const Json& settings) {
    SpeedWindowConfig config;
    config.factor =
        number_member(member(settings, GLOBAL_SECTION), "加速窗口速度倍率").value_or(config.factor);
    read_titles_unless_empty(settings, SPEED_LIST, config.titles);
    return config;
}

}  // namespace velka::win
