#include "shell/run.hpp"

#include <objbase.h>

#include "base/log.hpp"
#include "base/thread.hpp"
#include "config/config_dir.hpp"
#include "config/documents_backup.hpp"
#include "os/system.hpp"
#include "os/window_info.hpp"
#include "radial/radial_process.hpp"
#include "runner/engine.hpp"
#include "shell/announcements.hpp"
#include "shell/app.hpp"
#include "shell/app_windows.hpp"
#include "shell/single_instance.hpp"
#include "shell/tray.hpp"
#include "state/slots.hpp"

namespace velka::shell {
namespace {

constexpr int SETUP_FAILED = 101;
constexpr auto TARGET_SEARCH_PAUSE = 300ms;
constexpr auto FIRST_START_PAUSE = 600ms;

// Captured points and injected clicks must both be in real pixels, on every monitor.
void use_physical_pixels() {
    if (SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) == FALSE) {
        SetProcessDPIAware();
    }
}

void restore_from_documents() {
    const auto count = config::migrate_config_from_documents(config::resolve_config_dir());
    if (count > 0) log_line("📂 [desktop] 已从文档目录恢复 {} 项配置", count);
}

void register_engine_callbacks(App& app) {
    state::F1_PRESSED_CALLBACK.set(std::bind_front(forward_f1_pressed, std::ref(app)));
    state::ESC_PRESSED_CALLBACK.set(std::bind_front(forward_esc_pressed, std::ref(app)));
    state::ANNOUNCEMENT_CALLBACK.set(std::bind_front(forward_announcement, std::ref(app)));
    state::OPEN_WINDOW_CALLBACK.set(std::bind_front(open_window_by_label, std::ref(app)));
}

void engine_thread_main() {
    log_line("[desktop] 启动 velka-runner 引擎...");
    runner::run_engine();
    log_line("[desktop] velka-runner 引擎已退出");
}

void announce_target(App& app) {
    if (HWND target = app.coordinates.bind_target()) {
        app.windows.emit("target-changed", os::window_title(target));
    }
}

void open_coord_if_empty(App& app) {
    if (app.coordinates.has_any_point()) return;
    log_line("[desktop] 坐标为空 → 首次启动，打开坐标窗口");
    open_app_window(app, label::COORD);
}

// Gives the tray, which is all that shows of the program.
Result<std::unique_ptr<os::TrayIcon>> setup_app(App& app) {
    if (const auto started = app.ui.start(); !started) return fail(started.error());
    for (auto [worker, name] : {std::pair{&app.page_worker, "velka-page-worker"},
                                {&app.drawing_worker, "velka-drawing-worker"}}) {
        if (const auto started = worker->start(name); !started) {
            return fail("启动页面命令线程失败: {}", started.error());
        }
    }
    listen_for_later_starts();
    restore_from_documents();
    app.coordinates.load();
    log_line("[capture_hook] init（未装钩子，等窗口打开时再装）");
    register_engine_callbacks(app);
    if (const auto started = start_detached("velka-engine", engine_thread_main); !started) {
        return fail("启动引擎线程失败: {}", started.error());
    }
    auto tray = build_tray(app);
    if (!tray) return tray;
    // The start is incomplete without these two, as it would be without the engine.
    auto started = app.ui.post_after(TARGET_SEARCH_PAUSE, [&app] { announce_target(app); });
    if (started)
        started = app.ui.post_after(FIRST_START_PAUSE, [&app] { open_coord_if_empty(app); });
    if (!started) return fail("启动线程失败: {}", started.error());
    return tray;
}

}  // namespace

void run() {
    use_physical_pixels();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);  // for the web views and the file dialogs

    App app;
    auto tray = setup_app(app);
    if (!tray) {
        print_error("启动失败: {}", tray.error());
        os::exit_process(SETUP_FAILED);
    }
    const int code = os::run_message_loop();

    log_line("[desktop] 程序退出 → 清理子进程");
    radial::cleanup_child_processes();
    tray->reset();
    state::release_input();  // an action may be in the middle of a drag
    os::exit_process(code);
}

}  // namespace velka::shell
