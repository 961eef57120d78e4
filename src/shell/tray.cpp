#include "shell/tray.hpp"

#include "os/window_info.hpp"
#include "overlays/toast.hpp"
#include "runner/diagnostics.hpp"
#include "shell/app.hpp"
#include "shell/app_windows.hpp"

namespace velka::shell {
namespace {

using overlays::show_toast;
using overlays::ToastKind;

void clear_target_memory(App& app) {
    HWND target = app.coordinates.find_target_window();
    if (target == nullptr) {
        show_toast("提示", "未找到Velka窗口，无法清理", ToastKind::Warning);
    } else if (const auto trimmed = runner::trim_target_memory(os::window_process_id(target))) {
        show_toast("清理成功", "Velka内存已优化", ToastKind::Success);
    } else {
        show_toast("清理失败", trimmed.error().text(), ToastKind::Error);
    }
}

}  // namespace

Result<std::unique_ptr<os::TrayIcon>> build_tray(App& app) {
    const auto icon = os::load_program_icon();
    if (!icon) return fail("加载图标失败");

    const auto show_announcements = [&app] { show_login_window(app, "promo", true); };
    return os::TrayIcon::create({
        .icon = *icon,
        .tooltip = "Velka助手",
        .menu = {{"公告", show_announcements},
                 {"坐标配置", [&app] { open_app_window(app, label::COORD); }},
                 {"热键配置", [&app] { open_app_window(app, label::HOTKEY); }},
                 {"清理目标内存", [&app] { clear_target_memory(app); }},
                 {"退出", [] { PostQuitMessage(0); }}},
        .on_left_click = show_announcements,
    });
}

}  // namespace velka::shell
