#include "win/window_classes.hpp"

#include "base/text.hpp"
#include "state/flags.hpp"
#include "win/window.hpp"

namespace velka::win {
namespace {

using os::handle_text;
using state::log_trace;
using state::log_verbose;

constexpr std::string_view ADD_PANEL_TITLE = "添加板件";

struct NamedList {
    const char* name;
    const WindowList& windows;
};

std::string names_of_lists(HWND window, std::initializer_list<NamedList> lists) {
    std::vector<std::string> names;
    for (const auto& [name, windows] : lists) {
        if (holds(windows, window)) names.emplace_back(name);
    }
    return join(names, ",");
}

// A window without a title matches no list, not even one with an empty keyword.
bool is_listed(std::string_view title, const Keywords& keywords) {
    return !title.empty() && title_matches(title, keywords);
}

void log_enumerated(HWND window, std::string_view title, HWND main_window) {
    if (!state::DEBUG_MODE) return;
    log_line("[窗口管理] 枚举: 句柄={} 类名='{}' 标题='{}' 可见={} 有关闭按钮={} 是主窗口={}",
             handle_text(window), os::window_class(window), title, IsWindowVisible(window) != 0,
             has_close_button(window), window == main_window);
}

// A window that the lists name counts even while it is hidden; any other must be shown.
void add_window(WindowClasses& classes, HWND window, std::string_view title, HWND main_window,
                const WindowManagerConfig& config) {
    if (is_listed(title, config.exclude_titles)) return;
    if (is_listed(title, config.capslock_titles)) classes.capslock.push_back(window);
    const bool special = is_listed(title, config.special_titles);
    if (special) classes.exclude.push_back(window);

    if (is_listed(title, config.stable_titles)) {
        log_trace("[窗口管理] 枚举: 发现目标窗口 {} '{}'", handle_text(window), title);
        if (title == ADD_PANEL_TITLE) classes.special.push_back(window);
    } else if (special) {
        log_trace("[窗口管理] 枚举: 发现特殊窗口 {} '{}'", handle_text(window), title);
    } else {
        HWND parent = GetParent(window);
        if (!IsWindowVisible(window) || (parent != nullptr && parent != main_window)) return;
        log_trace("[窗口管理] 枚举: 发现同进程窗口 {} '{}' 顶层={} 直属子={}", handle_text(window),
                  title, parent == nullptr, parent == main_window);
    }
    classes.main.push_back(window);
}

}  // namespace

WindowClasses classify_found_window(HWND window, const WindowManagerConfig& config) {
    if (window == nullptr) return {};
    const std::string title = os::window_title(window);
    const auto only_if = [window](bool belongs) {
        return belongs ? WindowList{window} : WindowList{};
    };
    WindowClasses classes{.main = {window},
                          .special = only_if(title == ADD_PANEL_TITLE),
                          .exclude = only_if(is_listed(title, config.special_titles)),
                          .capslock = only_if(is_listed(title, config.capslock_titles)),
                          .stable = only_if(is_listed(title, config.stable_titles))};
    log_verbose("[窗口管理] 多重分类: 窗口 '{}' 属于 [{}]", title,
                names_of_lists(window, {{"capslock", classes.capslock},
                                        {"exclude", classes.exclude},
                                        {"special", classes.special}}));
    return classes;
}

WindowClasses classify_process_windows(HWND main_window, DWORD process_id,
                                       const WindowManagerConfig& config) {
    WindowClasses classes;
    for (HWND window : os::top_level_windows()) {
        if (os::window_process_id(window) != process_id) continue;
        const std::string title = os::window_title(window);
        log_enumerated(window, title, main_window);
        if (window == main_window) continue;
        if (has_close_button(window)) {
            add_window(classes, window, title, main_window, config);
        } else if (!title.empty()) {
            log_trace("[窗口管理] 枚举: 排除无关闭按钮 {} '{}'", handle_text(window), title);
        }
    }
    return classes;
}

void log_window_classes(const WindowClasses& classes) {
    if (!state::DEBUG_MODE) return;
    log_line("[窗口管理] 窗口统计: 主={} 稳定={} 特殊={} 排除={} 大写={}", classes.main.size(),
             classes.stable.size(), classes.special.size(), classes.exclude.size(),
             classes.capslock.size());
    for (HWND window : classes.main) {
        log_line("[窗口管理] 窗口详情: 句柄={} 标题='{}' 类名='{}' 列表=[{}]", handle_text(window),
                 os::window_title(window), os::window_class(window),
                 names_of_lists(window, {{"special", classes.special},
                                         {"exclude", classes.exclude},
                                         {"capslock", classes.capslock},
                                         {"stable", classes.stable}}));
    }
}

}  // namespace velka::win
