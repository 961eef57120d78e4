#include "monitor/monitor_config.hpp"

#include <algorithm>

#include "base/json.hpp"
#include "base/log.hpp"
#include "base/quote.hpp"
#include "base/text.hpp"

namespace velka::monitor {
namespace {

bool matches(const TitlePattern& pattern, std::string_view title) {
    for (const auto& text : pattern) {
        const auto at = title.find(text);
        if (at == std::string_view::npos) return false;
        title.remove_prefix(at + text.size());
    }
    return true;
}

std::vector<TitlePattern> keyword_patterns(std::vector<std::string> keywords) {
    std::erase_if(keywords, [](const auto& keyword) { return trim(keyword).empty(); });
    if (keywords.empty()) {
        log_line("[主窗口] 标题列表为空，跳过标题过滤（只靠进程名+类名）");
    } else {
        log_line("[主窗口] 标题匹配关键词: {}", list_text(keywords));
    }
    std::vector<TitlePattern> patterns;
    patterns.reserve(keywords.size());
    for (const auto& keyword : keywords) patterns.push_back({keyword});
    return patterns;
}

}  // namespace

bool MonitorConfig::matches_title(std::string_view title) const {
    return title_patterns.empty() || std::ranges::any_of(title_patterns, [&](const auto& pattern) {
               return matches(pattern, title);
           });
}

MonitorConfig load_monitor_config(const Json& settings) {
    MonitorConfig config;
    if (const auto keywords = texts_member(member(settings, "主窗口配置"), "主窗口标题列表")) {
        config.title_patterns = keyword_patterns(*keywords);
    }
    if (const auto classes = texts_member(member(settings, "特殊窗口配置"), "特殊窗口标题")) {
        config.special_window_classes = *classes;
    }
    if (const auto classes =
            texts_member(member(settings, "Capslock窗口配置"), "Capslock窗口标题")) {
        config.capslock_window_classes = *classes;
    }
    return config;
}

bool is_target_class(std::string_view class_name) {
    const auto pieces = split(class_name, fmt::format("HwndWrapper[{};;", TARGET_PROCESS_NAME));
    return std::any_of(pieces.begin() + 1, pieces.end(), [](std::string_view rest) {
        const auto end = rest.find_first_not_of("0123456789abcdef-");
        return end != 0 && end != std::string_view::npos && rest[end] == ']';
    });
}

}  // namespace velka::monitor
