#include "shell/app_windows.hpp"

#include <windows.h>

#include <psapi.h>

#include <algorithm>

#include "runner/reload.hpp"
#include "shell/app.hpp"
#include "shell/commands/creator.hpp"
#include "shell/commands/dispatcher.hpp"
#include "state/flags.hpp"
#include "state/slots.hpp"
#include "win/window.hpp"

namespace velka::shell {
namespace {

// By then the web view has let go of its memory.
constexpr auto TRIM_PAUSE = 3s;

struct AppWindow {
    WindowSpec spec;
    bool pauses_hotkeys = false;
    bool restores_size = false;  // besides its position
    // The key of window_positions under which its page saves its place.
    std::string_view saved_as;
    void (*on_opened)(App&) = nullptr;  // also when it was open already
    void (*on_destroyed)(App&, std::string_view label) = nullptr;
};

Result<std::shared_ptr<PageWindow>> build_window(App& app, const WindowSpec& spec);

// --- What each window sets in motion

void trim_own_memory_later(App& app) {
    std::ignore = app.ui.post_after(TRIM_PAUSE, [] {
        EmptyWorkingSet(GetCurrentProcess());
        log_line("🧹 [desktop] 已清理自身工作集内存 (EmptyWorkingSet)");
    });
}

// Another window may still hold the hotkeys, such as the coordinate window hidden for capture.
// What the operator holds is let go only by a window that took it as it took the focus. Gives
// whether the hotkeys are free again.
bool recount_after_close(const App& app, bool took_input = true) {
    recount_hotkey_pause(app);
    if (took_input) state::release_input();
    return !state::HOTKEYS_PAUSED;
}

void on_editor_destroyed(App& app, std::string_view label) {
    trim_own_memory_later(app);
    const bool resumed = recount_after_close(app);
    log_line("🔓 [desktop] {} 窗口销毁 → {}", label, resumed ? "热键已恢复" : "热键仍暂停");
    runner::request_config_reload();
}

void on_coord_opened(App& app) {
    constexpr WindowSpec HINT{label::HINT, "hint.html", "hint", {400, 60}, {}, true};
    // Without it the coordinate page still works, only with no bubble.
    if (!app.windows.contains(label::HINT)) std::ignore = build_window(app, HINT);
}

void on_coord_destroyed(App& app, std::string_view label) {
    if (app.windows.remove(label::HINT)) {
        log_line("🔓 [desktop] coord 窗口销毁 → hint 窗口已彻底销毁");
    }
    on_editor_destroyed(app, label);
}

void on_speed_input_destroyed(App& app, std::string_view /*label*/) {
    trim_own_memory_later(app);
    win::set_foreground_if_window(app.coordinates.find_target_window());
}

void on_creator_destroyed(App& app, std::string_view label) {
    trim_own_memory_later(app);
    stop_capturing(app);
    log_line("🔓 [desktop] {} 窗口销毁 → 钩子已卸", label);
}

// A pop-up shown without the focus, also one whose page failed to build, took nothing.
void on_login_destroyed(App& app, std::string_view label) {
    recount_after_close(app, app.login_has_had_focus);
    log_line("🔓 [desktop] {} 窗口销毁", label);
}

constexpr AppWindow APP_WINDOWS[] = {
    {.spec = {label::COORD, "coord.html", "Velka助手 · 坐标配置", {820, 620}, {800, 600}},
     .pauses_hotkeys = true,
     .on_opened = on_coord_opened,
     .on_destroyed = on_coord_destroyed},
    {.spec = {label::HOTKEY, "hotkey.html", "Velka助手 · 热键配置", {950, 650}, {950, 650}},
     .pauses_hotkeys = true,
     .saved_as = "hotkey_config",
     .on_destroyed = on_editor_destroyed},
    {.spec = {label::SETTINGS, "settings.html", "Velka助手 · 设置", {600, 420}, {480, 320}},
     .on_destroyed = on_editor_destroyed},
    {.spec = {label::SPEED_INPUT, "speed_input.html", "变速设置", {440, 240}, {440, 240}},
     .on_destroyed = on_speed_input_destroyed},
    {.spec =
         {label::ACTION_CREATOR, "action_creator.html", "动作序列创建器", {520, 660}, {520, 660}},
     .restores_size = true,
     .saved_as = "action_creator",
     .on_opened = start_capturing,
     .on_destroyed = on_creator_destroyed},
    {.spec = {label::LOGIN, "login.html", "Velka助手 · 登录", {460, 650}, {460, 650}},
     .pauses_hotkeys = true,
     .on_destroyed = on_login_destroyed},
};

const AppWindow* find_app_window(std::string_view label) {
    const auto* row = std::ranges::find(APP_WINDOWS, label,
                                        [](const AppWindow& window) { return window.spec.label; });
    return row == std::end(APP_WINDOWS) ? nullptr : row;
}

// --- Building and destroying

void destroy_window(App& app, PageWindow& window) {
    window.hide();  // gives up the focus now; the window itself ends with this task
    app.windows.remove(window.label());
    if (const auto* row = find_app_window(window.label())) row->on_destroyed(app, window.label());
}

void on_build_failed(const App& app, std::string_view label, const CommonError& error) {
    log_line("[desktop] {} 窗口创建失败: {}", label, error);
    recount_hotkey_pause(app);
}

Result<std::shared_ptr<PageWindow>> build_window(App& app, const WindowSpec& spec) {
    const auto on_build_failure = [&app](PageWindow& failed, const CommonError& error) {
        destroy_window(app, failed);
        on_build_failed(app, failed.label(), error);
    };
    auto window = std::make_shared<PageWindow>(
        spec, app.ui,
        PageWindow::Events{std::bind_front(answer_page_call, std::ref(app)),
                           std::bind_front(destroy_window, std::ref(app)), on_build_failure});
    if (const auto built = window->build(); !built) return fail(built.error());
    app.windows.add(window);
    return window;
}

void restore_geometry(const App& app, const AppWindow& row, const PageWindow& window) {
    if (row.saved_as.empty()) return;
    const auto saved = saved_geometry(app.coordinates.window_position(row.saved_as));
    if (saved.position) window.set_position(*saved.position);
    if (saved.size && row.restores_size) std::ignore = window.set_inner_size(*saved.size);
}

// --- Bringing to the front

void show_on_top(const PageWindow& window) {
    window.show();
    std::ignore = window.set_always_on_top(true);
}

void bring_to_front(const PageWindow& window, bool focus) {
    if (!focus) {
        window.show_without_focus();
        std::ignore = window.set_always_on_top(true);
        return;
    }
    show_on_top(window);
    window.unminimise();
    window.focus();
}

void toggle_coord_window(App& app) {
    const auto window = app.windows.find(label::COORD);
    if (!window) {
        open_app_window(app, label::COORD);
    } else if (window->visible()) {
        window->request_close();
        log_line("🔘 [F4] 关闭坐标窗口");
    } else {
        on_coord_opened(app);  // its hint may have failed to build before
        show_on_top(*window);
        window->focus();
        state::HOTKEYS_PAUSED = true;
        log_line("🔘 [F4] 重新显示坐标窗口（热键已暂停）");
    }
}

}  // namespace

// The coordinate window pauses them also while it hides for automatic capture; the announcements
// window only while it is in sight and has had the focus, since its pop-up hides it rather than
// closing it.
void recount_hotkey_pause(const App& app) {
    const auto pausing = [&](const AppWindow& row) {
        if (!row.pauses_hotkeys) return false;
        if (row.spec.label != label::LOGIN) return app.windows.contains(row.spec.label);
        const auto login = app.windows.find(label::LOGIN);
        return login && login->visible() && app.login_has_had_focus;
    };
    state::HOTKEYS_PAUSED = std::ranges::any_of(APP_WINDOWS, pausing);
}

void open_app_window(App& app, std::string_view label, bool focus) {
    const auto* row = find_app_window(label);
    if (row == nullptr) return;

    auto window = app.windows.find(label);
    if (!window) {
        const auto built = build_window(app, row->spec);
        if (!built) {
            on_build_failed(app, label, built.error());
            return;
        }
        window = *built;
        restore_geometry(app, *row, *window);
    }
    // A window shown without the focus takes nothing from the operator, who works on elsewhere.
    if (row->pauses_hotkeys && focus) state::HOTKEYS_PAUSED = true;
    if (row->on_opened != nullptr) row->on_opened(app);
    bring_to_front(*window, focus);
    if (focus) state::release_input();
}

void show_login_window(App& app, const std::string& tab, bool focus) {
    app.pending_login_tab = tab;
    const auto window = app.windows.find(label::LOGIN);
    if (focus) {
        app.login_has_had_focus = true;
    } else if (!window || !window->visible()) {
        app.login_has_had_focus = false;
    }
    if (!window) {
        open_app_window(app, label::LOGIN, focus);
        return;
    }
    if (focus) state::HOTKEYS_PAUSED = true;
    bring_to_front(*window, focus);
    app.windows.emit("switch-tab", tab);
    if (focus) state::release_input();
}

void login_window_turned_to(App& app) {
    app.login_has_had_focus = true;
    recount_hotkey_pause(app);
}

void open_window_by_label(App& app, std::string_view label) {
    if (label == label::COORD) {
        app.ui.post([&app] { toggle_coord_window(app); });
    } else if (label != label::LOGIN) {
        app.ui.post([&app, label = std::string(label)] { open_app_window(app, label); });
    }
}

bool forward_esc_pressed(App& app) {
    if (!app.windows.contains(label::COORD)) return false;
    app.ui.post([&app] {
        const auto window = app.windows.find(label::COORD);
        if (!window) return;
        show_on_top(*window);
        window->focus();
        app.windows.emit("esc-pressed", nullptr);
    });
    return true;
}

bool forward_f1_pressed(App& app) {
    if (!app.windows.contains(label::COORD)) return false;
    app.ui.post([&app] { app.windows.emit("f1-pressed", nullptr); });
    return true;
}

}  // namespace velka::shell
