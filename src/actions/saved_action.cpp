#include "actions/saved_action.hpp"

#include "actions/action_file.hpp"
#include "base/files.hpp"
#include "config/config_dir.hpp"
#include "os/door.hpp"
#include "os/window_control.hpp"
#include "state/flags.hpp"

namespace velka::actions {
namespace {

constexpr auto ACTIVATION_PATIENCE = 500ms;
constexpr auto ACTIVATION_POLL = 20ms;
constexpr auto AFTER_ACTIVATION = 100ms;

void activate_target(HWND target) {
    if (!IsWindow(target)) return;
    os::restore_if_minimized(target);
    SetForegroundWindow(target);
    const auto deadline = Clock::now() + ACTIVATION_PATIENCE;
    while (GetForegroundWindow() != target && Clock::now() <= deadline) sleep_for(ACTIVATION_POLL);
    sleep_for(AFTER_ACTIVATION);
}

void report_outcome(const RunReport& report) {
    if (report.failures.empty() && !report.stopped) {
        state::log_debug("   ✅ 执行完成（{} 步）", report.succeeded);
        return;
    }
    print_line("[action] 总数={} 执行={} 跳过={} 失败={} 取消={}", report.total, report.succeeded,
               report.skipped, report.failures.size(), report.stopped);
    for (const auto& [index, kind, message] : report.failures) {
        print_line("  ✗ [{}] {}: {}", index, kind, message);
    }
}

}  // namespace

Result<RunReport> run_action_file(const ActionEngine& engine, const fs::path& config_dir,
                                  std::string_view name) {
    if (const auto folder = os::Door::open(config_dir)) {
        std::ignore = folder->make(config::ACTIONS_FOLDER);
    }
    const auto action = load_action_file(config_dir, name);
    if (!action) return fail(action.error());

    release_held_input(engine.context->driver());
    activate_target(engine.context->window_manager().target_hwnd());
    return run_action_steps(engine, action->steps);
}

bool run_combo_action(std::string_view name) {
    const ActionEngine* const engine = ACTION_ENGINE.get();
    if (engine == nullptr) {
        state::log_debug("⚠️ [组合键] engine 未注入（runner 启动异常？）");
        return false;
    }
    const auto config_dir = config::resolve_config_dir(config::FallbackNote::StandardError);
    const auto report = run_action_file(*engine, config_dir, name);
    if (!report) {
        state::log_debug("⚠️ [组合键] engine 执行失败: {}", report.error());
        return false;
    }
    engine->context->last_run.set({RunKind::Action, std::string(name)});
    engine->context->forget_open_menu();
    report_outcome(*report);
    return true;
}

}  // namespace velka::actions
