#include "speed/bridge_start.hpp"

#include <functional>

#include "base/files.hpp"
#include "base/text.hpp"
#include "os/held_file.hpp"
#include "os/process.hpp"
#include "os/system.hpp"
#include "os/window.hpp"
#include "state/flags.hpp"

namespace velka::speed {
namespace {

using state::log_debug;

constexpr auto PAUSE_AFTER_START = 300ms;
constexpr auto SLOW_START_LIMIT = 10s;
constexpr auto PAUSE_BETWEEN_PROBES = 100ms;

// On a busy machine a new bridge needs longer than the usual pause to open its pipe, and an
// injection that comes too early is never repeated.
bool is_healthy(Bitness bitness, const std::function<bool()>& may_still_start) {
    const auto deadline = Clock::now() + SLOW_START_LIMIT;
    while (true) {
        if (const auto reply = speed_pipe_request(bitness, "GETSPEED")) {
            return reply->starts_with("OK");
        }
        if (Clock::now() >= deadline || !may_still_start()) return false;
        sleep_for(PAUSE_BETWEEN_PROBES);
    }
}

std::string_view kind_name(const CommonError& error) {
    if (error.is_not_found()) return "NotFound";
    return error.code == std::errc::permission_denied ? "PermissionDenied" : "Other";
}

void report_start_failure(const fs::path& program, const CommonError& error) {
    const auto text = fmt::format(
        "加速组件启动失败\n\n程序位置：{}\n错误：{}\n\n常见原因：系统安全组件损坏或被杀毒拦截。\n"
        "请把下方目录加入杀毒软件白名单后重启本程序：\n{}",
        path_text(program), error.detail, path_text(program.parent_path()));
    log_line("❌ [speed] 启动失败: {}", text);
    os::message_box("倍速模块启动失败", text, MB_ICONERROR);
}

void launch_bridge(Bitness bitness) {
    const auto name = bridge_file_name(bitness);
    const auto folder = os::program_folder() / "bin";
    const auto program = folder / to_path(name);
    if (!path_exists(program)) {
        log_debug("[speed] 找不到 {}", path_text(program));
        return;
    }
    // Held from the judgement until it runs, whichever way it is started.
    const auto file = os::program_file(program, os::ProgramKind::Program);
    if (!file) {
        log_line("❌ [speed] {} {}，不启动", path_text(program), file.error().detail);
        return;
    }
    const auto bridge =
        os::start_process({.program = file->path(), .folder = folder, .dies_with_us = true});
    if (!bridge) {
        log_line("❌ [speed] spawn {} 失败: {} (kind={})", name, bridge.error().detail,
                 kind_name(bridge.error()));
        report_start_failure(file->path(), bridge.error());
        return;
    }
    if (bridge->in_job) log_debug("[speed] {} 已加入 Job（崩溃自动清理）", name);
    sleep_for(PAUSE_AFTER_START);
    const bool healthy = is_healthy(bitness, [&] { return bridge->running(); });
    log_debug("[speed] {} health = {}", name, healthy);
}

}  // namespace

Injection start_speed_bridge(DWORD process_id, DWORD previous_id) {
    const auto bitness = process_bitness(process_id);
    const int bits = static_cast<int>(bitness);
    log_debug("[speed] TargetBound 重新注入: pid={} (旧 pid={}) arch={}", process_id, previous_id,
              bits);
    kill_speed_bridges();
    launch_bridge(bitness);

    const auto accepts = [&](std::string_view verb) {
        return speed_pipe_request(bitness, fmt::format("{} {}", verb, process_id)) == "OK";
    };
    const bool enabled = accepts("INJECT") && accepts("ENABLE");
    log_debug("[speed] inject pid={} arch={} → {}", process_id, bits, enabled);
    return {enabled, bitness};
}

}  // namespace velka::speed
