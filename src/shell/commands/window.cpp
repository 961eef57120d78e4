#include "shell/commands/window.hpp"

#include "config/config_dir.hpp"
#include "config/net_policy.hpp"
#include "os/window_info.hpp"
#include "shell/app.hpp"
#include "shell/app_windows.hpp"
#include "shell/commands/command.hpp"
#include "shell/hint.hpp"

namespace velka::shell {
namespace {

constexpr int SPEED_INPUT_HEIGHT = 240;
constexpr int SPEED_INPUT_EXPANDED_HEIGHT = 600;

}  // namespace

Result<> set_always_on_top(const PageWindow& window, bool on) {
    return window.set_always_on_top(on);
}

Result<> set_speed_input_expanded(const PageWindow& window, bool expanded) {
    return window.set_logical_height(expanded ? SPEED_INPUT_EXPANDED_HEIGHT : SPEED_INPUT_HEIGHT);
}

void close_own_window(const PageWindow& window) {
    window.request_close();
}

Json own_outer_position(const PageWindow& window) {
    const RECT frame = window.outer_rect();
    return {{"x", frame.left}, {"y", frame.top}};
}

Json own_inner_size(const PageWindow& window) {
    const SIZE size = window.inner_size();
    return {{"width", size.cx}, {"height", size.cy}};
}

void set_main_visible(const App& app, bool visible) {
    if (const auto window = app.windows.find(label::COORD))
        visible ? window->show() : window->hide();
}

void close_coord_window(const App& app) {
    if (const auto window = app.windows.find(label::COORD)) window->request_close();
}

void close_hotkey_window(const App& app) {
    if (const auto window = app.windows.find(label::HOTKEY)) window->request_close();
}

void show_hint(const App& app, const std::string& text) {
    if (const auto window = app.windows.find(label::HINT)) start_hint(*window, text);
}

void hide_hint(const App& app) {
    if (const auto window = app.windows.find(label::HINT)) stop_hint(*window);
}

Result<> save_window_position(App& app, const std::string& label, int x, int y, int w, int h) {
    app.coordinates.profile.window_positions[label] = {
        {"x", x}, {"y", y}, {"width", w}, {"height", h}};
    return labelled("保存窗口位置失败", app.coordinates.save());
}

Json load_window_position(const App& app, const std::string& label) {
    return app.coordinates.window_position(label);
}

bool is_velka_foreground(App& app) {
    const DWORD target = os::window_process_id(app.coordinates.find_target_window());
    return target != 0 && target == os::window_process_id(GetForegroundWindow());
}

std::optional<std::string> get_initial_tab(App& app) {
    return std::exchange(app.pending_login_tab, std::nullopt);
}

std::string get_default_api_url() {
    return config::resolve_api_base_url(config::resolve_config_dir());
}

}  // namespace velka::shell
