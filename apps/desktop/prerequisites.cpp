#include "apps/desktop/prerequisites.hpp"

#include <windows.h>

#include <algorithm>

#include "base/files.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "os/process.hpp"
#include "os/protection.hpp"
#include "os/system.hpp"
#include "os/window.hpp"
#include "shell/web_view.hpp"

namespace velka::desktop {
namespace {

bool webview2_installed() {
    return shell::runtime_installed(os::is_elevated());
}

bool run_installer(const fs::path& installer) {
    const auto process =
        os::start_own_program({.program = installer, .arguments = {"/silent", "/install"}});
    if (!process) return false;
    WaitForSingleObject(process->handle.get(), INFINITE);
    return process->wait_for({}) == DWORD{0};
}

}  // namespace

bool hand_over_to_elevated_copy() {
    if (os::is_elevated()) return false;
    const auto requested = os::request_elevated_copy();
    if (requested) return true;
    log_line("⚠️  提权失败: {}", requested.error());
    return false;
}

void warn_of_a_changeable_program_folder() {
    if (!os::is_elevated()) return;
    if (const auto changeable = os::changeable_without_elevation(os::program_folder())) {
        log_line(
            "[启动] ⚠️ {} 不提权也可改写，程序可能已被替换：请把程序装到只有管理员能写的目录，"
            "如 C:\\Program Files 下",
            path_text(*changeable));
    }
}

bool ensure_webview2_runtime() {
    if (webview2_installed()) return true;

    const auto installer = os::program_folder() / "MicrosoftEdgeWebview2Setup.exe";
    if (!path_exists(installer)) {
        os::message_box("缺少运行环境",
                        "您的系统缺少运行环境，且未找到自动安装包。\n"
                        "请联系客服或下载 MicrosoftEdgeWebview2Setup.exe 放到本程序同一目录下。",
                        MB_ICONERROR);
        return false;
    }
    os::message_box("运行环境准备",
                    "检测到您的系统缺少运行环境，程序将为您自动安装，请稍候...\n\n"
                    "(此过程大约需要 3-10 秒，期间请勿关闭程序)",
                    MB_ICONINFORMATION);
    log_line("[webview2] 开始静默安装...");
    if (!run_installer(installer) || !webview2_installed()) {
        os::message_box(
            "安装失败",
            "自动安装运行环境失败。\n"
            "请尝试手动双击同目录下的 MicrosoftEdgeWebview2Setup.exe 安装后再运行程序。",
            MB_ICONERROR);
        return false;
    }
    log_line("[webview2] 安装成功");
    return true;
}

}  // namespace velka::desktop
