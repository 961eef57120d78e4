// velka-log-server: collects log lines into a file, and sits in the tray until told to quit.

#include "base/log.hpp"
#include "base/text.hpp"
#include "log_service.hpp"
#include "os/process.hpp"
#include "os/system.hpp"
#include "os/tray.hpp"

namespace velka::log_server {
namespace {

constexpr auto TRAY_TOOLTIP = "Velka 日志服务";
constexpr int START_FAILED = 101;

// The mutex is held until the process ends.
bool another_instance_runs() {
    return CreateMutexW(nullptr, TRUE, L"Global\\VelkaLogServerSingleInstanceMutex") != nullptr &&
           GetLastError() == ERROR_ALREADY_EXISTS;
}

// With the operator's rights alone: whatever the editor is then asked to open or save is only what
// the operator could.
void open_log_file() {
    std::ignore = os::start_process({.program = os::system_program("notepad.exe"),
                                     .arguments = {path_text(log_file())},
                                     .unelevated = true});
}

int give_up(std::string_view what, const CommonError& error) {
    print_error("{}: {}", what, error.detail);
    return START_FAILED;
}

int log_server_main() {
    if (another_instance_runs()) return 0;
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    if (const auto started = start_log_service(); !started) {
        return give_up("日志服务启动失败", started.error());
    }

    const auto icon = os::load_program_icon();
    if (!icon) return give_up("图标加载失败", icon.error());
    const auto tray = os::TrayIcon::create({
        .icon = *icon,
        .tooltip = TRAY_TOOLTIP,
        .menu = {{"📝 打开日志文件", open_log_file}, {}, {"❌ 退出", [] { PostQuitMessage(0); }}},
    });
    if (!tray) return give_up("创建托盘失败", tray.error());
    return os::run_message_loop();
}

}  // namespace
}  // namespace velka::log_server

int wmain() {
    velka::os::take_nothing_from_where_it_was_started();
    velka::os::exit_process(velka::log_server::log_server_main());
}
