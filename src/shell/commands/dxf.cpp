#include "shell/commands/dxf.hpp"

#include "base/text.hpp"
#include "dxf_watcher/watcher.hpp"
#include "os/window_info.hpp"
#include "shell/app.hpp"
#include "shell/file_dialog.hpp"

namespace velka::shell {
namespace {

using dxf_watcher::DXF_WATCHER;

Failure no_watcher() {
    return fail("watcher 未初始化");
}

Failure no_target() {
    return fail("请先打开Velka软件");
}

}  // namespace

Result<Json> get_dxf_config() {
    if (!DXF_WATCHER.get()) return no_watcher();
    return to_json((*DXF_WATCHER.get())->dxf_config_snapshot());
}

Result<> set_dxf_config(const AnyValue& config) {
    const auto parsed = dxf_watcher::parse_dxf_config(config.json);
    if (!parsed) return fail("配置格式错: {}", parsed.error());
    if (!DXF_WATCHER.get()) return no_watcher();
    return labelled("写失败", (*DXF_WATCHER.get())->set_config(*parsed));
}

Result<Json> dxf_scan_now(App& app) {
    if (app.coordinates.find_target_window() == nullptr) return no_target();
    if (!DXF_WATCHER.get()) return no_watcher();
    Json results = Json::array();
    for (const auto& result : (*DXF_WATCHER.get())->scan_now()) results.push_back(to_json(result));
    return results;
}

Result<> dxf_clear_processed() {
    if (!DXF_WATCHER.get()) return no_watcher();
    (*DXF_WATCHER.get())->clear_processed();
    return {};
}

std::optional<std::string> dxf_pick_dir(const PageWindow& window,
                                        const std::optional<std::string>& initial_dir) {
    const auto folder = pick_folder(window.handle(), to_path(initial_dir.value_or("")));
    if (!folder) return std::nullopt;
    return path_text(*folder);
}

Result<std::string> get_target_dxf_dir(App& app) {
    HWND target = app.coordinates.find_target_window();
    if (target == nullptr) return no_target();
    const auto program = os::process_image_path(os::window_process_id(target));
    if (program.empty()) return fail("无法获取Velka进程路径");
    if (!program.has_parent_path()) return fail("无法解析Velka目录");
    auto folder = dxf_watcher::read_target_dxf_dir(program.parent_path());
    if (!folder) return fail("未能从Velka配置文件中读取到拆单目录，请手动点击【浏览】选择");
    return std::move(*folder);
}

}  // namespace velka::shell
