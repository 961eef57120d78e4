#include "win/window_manager.hpp"

#include "base/quote.hpp"
#include "base/text.hpp"
#include "os/system.hpp"
#include "os/window_control.hpp"
#include "state/flags.hpp"
#include "win/winseek.hpp"

namespace velka::win {
namespace {

using os::handle_text;
using state::log_debug;
using state::log_trace;
using state::log_verbose;

constexpr auto CHILD_CACHE_TTL = 1s;
constexpr auto SELF_ACTIVATION_PERIOD = 550ms;
constexpr auto AFTER_ACTIVATION = 50ms;
constexpr std::string_view ATTRIBUTE_WINDOW_TITLE = "板件属性";
// Never the child window that winseek finds, whatever the settings exclude.
constexpr std::string_view THUMBNAIL_WINDOW_TITLE = "生成缩略图";

std::string modes_text(const WindowManagerConfig& config) {
    return fmt::format("查找方式={}, 激活方式={}", preference_text(config.find_mode),
                       preference_text(config.activation_mode));
}

HWND find_unexcluded_window(const Winseek& finder, HWND main_window, Keywords excluded) {
    excluded.emplace_back(THUMBNAIL_WINDOW_TITLE);
    return finder.find_child_window(main_window, excluded);
}

void log_found_window(const WindowClasses& classes) {
    if (!state::DEBUG_MODE) return;
    if (classes.main.empty()) {
        log_line("[窗口管理] 辅助库未找到活动窗口，清空主列表，保留稳定列表");
        return;
    }
    HWND window = classes.main.front();
    log_line("[窗口管理] 辅助库单窗口: {} '{}' 主={} 大写={} 排除={} 稳定={}", handle_text(window),
             os::window_title(window), classes.main.size(), classes.capslock.size(),
             classes.exclude.size(), classes.stable.size());
}

bool activate_through(const Winseek& finder, HWND window) {
    if (finder.activate_window(window) == 0) {
        log_trace("[窗口管理] 辅助库激活失败，改用内置方式: {}", handle_text(window));
        return false;
    }
    log_trace("[窗口管理] 辅助库激活成功: {}", handle_text(window));
    sleep_for(AFTER_ACTIVATION);
    return true;
}

void activate_by_own_means(HWND window) {
    log_trace("[窗口管理] 开始内置激活: {}", handle_text(window));
    os::restore_if_minimized(window);
    const bool in_front = set_foreground_with_retry(window);
    sleep_for(AFTER_ACTIVATION);
    log_trace("[窗口管理] 内置激活结果: {}", in_front ? "成功" : "失败");
}

}  // namespace

// --- Configuration

std::shared_ptr<WindowManager> create_window_manager(const Json& settings) {
    auto config = load_window_manager_config(settings);
    log_debug("[窗口管理] 配置已加载: {}", modes_text(config));
    log_verbose("[窗口管理] 排除窗口列表: {}", list_text(config.exclude_titles));
    log_verbose("[窗口管理] 特殊窗口列表: {}", list_text(config.special_titles));
    log_verbose("[窗口管理] Capslock窗口列表: {}", list_text(config.capslock_titles));
    log_verbose("[窗口管理] 速度窗口列表: {}", list_text(config.speed_titles));
    return std::make_shared<WindowManager>(std::move(config), os::program_folder());
}

WindowManager::WindowManager(WindowManagerConfig config, std::filesystem::path helper_folder)
    : helper_folder_(std::move(helper_folder)), config_(std::move(config)) {
    load_finder(config_.get()->find_mode);
}

void WindowManager::update_config(WindowManagerConfig config) {
    const auto previous = config_.get();
    const HelperPreference find_mode = config.find_mode;
    const std::string modes = modes_text(config);
    log_debug("[窗口管理] 配置已变更，检查是否需要重建查找器");
    log_verbose("[窗口管理] 旧配置: {}", modes_text(*previous));
    log_verbose("[窗口管理] 新配置: {}", modes);

    config_.set(std::move(config));
    const bool rebuild = find_mode != previous->find_mode;
    if (rebuild) load_finder(find_mode);
    log_debug("[窗口管理] 配置已重载: {}（finder {}）", modes, rebuild ? "重建" : "未变");
}

std::shared_ptr<const WindowManagerConfig> WindowManager::config_snapshot() const {
    return config_.get();
}

void WindowManager::load_finder(HelperPreference find_mode) {
    const bool wanted = find_mode == HelperPreference::HelperFirst;
    finder_.set(wanted ? load_winseek(helper_folder_).value_or(nullptr) : nullptr);
}

// --- The target

void WindowManager::set_target(HWND window) {
    target_.set(Target{window, os::window_process_id(window)});
    invalidate_child_cache("set_target");
}

void WindowManager::clear_target() {
    target_.set(std::nullopt);
    classes_.set({});
    invalidate_child_cache("clear_target");
}

HWND WindowManager::target_hwnd() const {
    return target_.get().value_or(Target{}).window;
}

DWORD WindowManager::target_pid() const {
    return target_.get().value_or(Target{}).process_id;
}

// --- Classification

void WindowManager::classify_windows() {
    const auto target = target_.get();
    if (!target) {
        classes_.set({});
        return;
    }
    const auto config = config_.get();
    const auto finder = finder_.get();
    WindowClasses classes =
        finder
            ? classify_found_window(
                  find_unexcluded_window(*finder, target->window, config->exclude_titles), *config)
            : classify_process_windows(target->window, target->process_id, *config);
    {
        const auto excluded = exclude_set_.lock();
        const auto is_new = [&](HWND window) { return !holds(*excluded, window); };
        if (std::ranges::any_of(classes.exclude, is_new)) state::EXCLUDE_WINDOWS_CHANGED = true;
        *excluded = classes.exclude;
    }
    {
        const auto stored = classes_.lock();
        if (classes.stable.empty()) classes.stable = stored->stable;
        *stored = classes;
    }
    if (finder) log_found_window(classes);
    log_window_classes(classes);
}

WindowClasses WindowManager::window_classes_snapshot() const {
    return classes_.get();
}

bool WindowManager::is_stable_window(HWND window) const {
    return holds(classes_.lock()->stable, window);
}

bool WindowManager::attribute_window_exists() const {
    const WindowList candidates = classes_.lock()->capslock;
    const auto found = std::ranges::find(candidates, ATTRIBUTE_WINDOW_TITLE, os::window_title);
    if (found == candidates.end()) return false;
    log_verbose("[窗口管理] 板件属性窗口存在: 句柄={}", handle_text(*found));
    return true;
}

// --- The current child window

HWND WindowManager::find_child_window_foreground_first() {
    const WindowClasses classes = classes_.get();
    const auto is_usable = [&](HWND window) {
        return is_child_window_valid(window) && !holds(classes.exclude, window);
    };

    if (HWND front = GetForegroundWindow(); is_target_dialog(front) && is_usable(front)) {
        log_verbose("[窗口管理] 前台优先: 返回 {} '{}'", handle_text(front),
                    os::window_title(front));
        return cache_child(front);
    }

    const CachedChild cached = child_cache_.get();
    if (Clock::now() - cached.cached_at < CHILD_CACHE_TTL && is_usable(cached.window)) {
        return cached.window;
    }

    if (classes.main.empty()) {
        invalidate_child_cache("list-empty");
        HWND found = search_child_window();
        return is_child_window_valid(found) ? cache_child(found) : nullptr;
    }
    const auto listed = std::ranges::find_if(classes.main, is_usable);
    if (listed != classes.main.end()) return cache_child(*listed);
    invalidate_child_cache("list-no-match");
    return nullptr;
}

bool WindowManager::is_child_window_valid(HWND window) const {
    if (!IsWindowVisible(window) || os::is_minimized(window) || !has_close_button(window)) {
        return false;
    }
    const auto target = target_.get();
    return !target || os::window_process_id(window) == target->process_id;
}

bool WindowManager::is_target_dialog(HWND window) const {
    const auto target = target_.get();
    if (!target || window == target->window) return false;
    if (os::window_process_id(window) != target->process_id) return false;
    const std::string title = os::window_title(window);
    return title.empty() || !title_matches(title, config_.get()->exclude_titles);
}

HWND WindowManager::search_child_window() const {
    const Target target = target_.get().value_or(Target{});
    if (target.window == nullptr) return nullptr;
    const auto config = config_.get();
    Keywords excluded = config->exclude_titles;
    excluded.insert(excluded.end(), config->special_titles.begin(), config->special_titles.end());

    if (const auto finder = finder_.get()) {
        return finder->find_child_window(target.window, excluded);
    }
    return os::find_top_level_window([&](HWND window) {
        return window != target.window && IsWindowVisible(window) && has_close_button(window) &&
               os::window_process_id(window) == target.process_id &&
               !title_matches(os::window_title(window), excluded);
    });
}

HWND WindowManager::cache_child(HWND window) {
    child_cache_.set({window, Clock::now()});
    return window;
}

void WindowManager::invalidate_child_cache(std::string_view reason) {
    child_cache_.set({});
    log_verbose("[窗口管理] 缓存失效: {}", reason);
}

// --- Activation and placement

void WindowManager::activate_with_fallback(HWND window) const {
    if (!IsWindow(window)) {
        log_debug("[窗口管理] 激活失败: 窗口句柄无效 {}", handle_text(window));
        return;
    }
    state::SELF_ACTIVATION_UNTIL_MS = unix_time_ms() + SELF_ACTIVATION_PERIOD.count();
    const bool helper_first = config_.get()->activation_mode == HelperPreference::HelperFirst;
    const auto finder = helper_first ? finder_.get() : nullptr;
    if (!finder || !activate_through(*finder, window)) activate_by_own_means(window);
}

void WindowManager::place_window_right_of_cursor(HWND window) const {
    if (const auto finder = finder_.get()) {
        finder->move_window_to_mouse_right(window);
    } else {
        os::move_right_of_cursor(window, cursor_pos());
    }
}

}  // namespace velka::win
