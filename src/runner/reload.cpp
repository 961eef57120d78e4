#include "runner/reload.hpp"

#include <mutex>

#include "actions/action_context.hpp"
#include "base/files.hpp"
#include "base/signal.hpp"
#include "config/config_dir.hpp"
#include "config/coordinates.hpp"
#include "config/settings.hpp"
#include "hotkey/service.hpp"
#include "monitor/monitor.hpp"
#include "os/door.hpp"
#include "runner/action_hotkeys.hpp"
#include "runner/poll_control.hpp"
#include "runner/settings.hpp"
#include "speed/window_speed.hpp"
#include "state/flags.hpp"

namespace velka::runner {
namespace {

void reload_coordinates(const ReloadHandles& engine) {
    auto profile = config::load_coordinates(engine.config_dir);
    if (!profile) {
        print_line("⚠️  [reload] 读 coordinates.json 失败: {}", profile.error());
        return;
    }
    const auto count = profile->coordinates.size();
    engine.action_context->replace_coordinates(std::move(*profile));
    print_line("🔄 [ctx] 坐标已重载（{} 条）", count);
    print_line("🔄 [reload] coordinates.json（{} 条）", count);
}

void reload_key_presets(const ReloadHandles& engine) {
    const auto presets = config::load_key_presets(engine.config_dir);
    engine.action_context->key_presets.set(presets);
    print_line("🔄 [reload] key_presets.json（{} 条）", presets.size());
}

void reload_hotkeys(const ReloadHandles& engine, const Json& settings) {
    const auto bindings = hotkey::load_hotkey_bindings(settings);
    engine.hotkey_tables->set_bindings(bindings);
    print_line("🔄 [reload] hotkeys.json 热键（{} 条）", bindings.size());
}

void reload_mouse(const ReloadHandles& engine, const Json& settings) {
    const auto mouse = mouse::parse_mouse_config(global_settings(settings));
    engine.mouse_config->set(mouse);
    print_line("🔄 [reload] 鼠标配置");
    print_line("🔄 [reload] 鼠标轮询间隔 → {:.3f}s", mouse.poll_interval());
    engine.action_context->menu_wait = mouse.menu_wait();
    print_line("🔄 [reload] 菜单等待时间 → {}ms", mouse.menu_wait().count());
}

void reload_windows(const ReloadHandles& engine, const Json& settings) {
    engine.action_context->window_manager().update_config(
        win::load_window_manager_config(settings));
    print_line("🔄 [reload] 子窗口分类表");
    engine.monitor->set_config(monitor::load_monitor_config(settings));
    print_line("🔄 [reload] MonitorConfig");
}

void reload_speed(const ReloadHandles& engine, const Json& settings) {
    const auto old = engine.speed->config();
    const auto fresh = win::load_speed_window_config(settings);
    if (!engine.speed->update_config(fresh)) {
        print_line("   [reload] 速度配置无变化（倍率={:.2f}，关键词={}个）", fresh.factor,
                   fresh.titles.size());
        return;
    }
    print_line("🔄 [reload] 速度配置：倍率 {:.2f}→{:.2f}，关键词 {}个→{}个", old->factor,
               fresh.factor, old->titles.size(), fresh.titles.size());
    if (engine.refresh_requests.try_send({}) == SendResult::Sent) {
        print_line("   [reload] 已通知 worker 立即重算速度");
    }
}

void reload_focus_tracking(const ReloadHandles& engine, FocusTracking tracking) {
    state::EVENT_DRIVEN_HOTKEYS = tracking.event_driven();
    if (tracking.event_driven() && state::HOOK2_ACTIVE) {
        print_line("   [热键策略] 保持事件模式（hti={:.3f}）", tracking.interval);
        return;
    }

    if (tracking.event_driven()) {
        print_line("🔄 [reload] 切换到事件模式（hti={:.3f}）", tracking.interval);
        engine.polls->stop_polls();
        engine.polls->set_hotkey_interval(tracking.interval);
        // Without the hook the monitor has the polls follow the focus again.
        const auto enabled = engine.monitor->enable_hook2();
        if (!enabled) print_error("⚠️  enable_hook2 失败: {}", enabled.error());
        return;
    }
    if (state::HOOK2_ACTIVE) {
        print_line("🔄 [reload] 切换到轮询模式（hti={:.3f}）", tracking.interval);
        engine.monitor->disable_hook2();
    } else {
        print_line("🔄 [reload] 轮询间隔更新（hti={:.3f}, child={}ms）", tracking.interval,
                   engine.polls->child_interval().count());
    }
    engine.polls->start_hotkey_poll(tracking.interval);
    engine.polls->start_child_poll();
}

void reload_settings(const ReloadHandles& engine) {
    const auto settings = config::read_settings(engine.config_dir);
    if (!settings) {
        print_line("⚠️  [reload] 读 hotkeys.json 失败: {}", settings.error());
        return;
    }
    apply_switches(*settings);
    engine.action_context->intercept_physical_mouse = intercepts_physical_mouse(*settings);
    reload_hotkeys(engine, *settings);
    reload_mouse(engine, *settings);
    reload_windows(engine, *settings);
    reload_speed(engine, *settings);
    print_line("🔄 [reload] hotkeys.json 全局开关");
    reload_focus_tracking(engine, focus_tracking(*settings));
}

void reload_action_hotkeys(const ReloadHandles& engine) {
    const auto table = load_action_hotkeys(engine.config_dir / config::ACTIONS_FOLDER);
    engine.hotkey_tables->set_actions(table);
    print_line("🔄 [reload] 动作热键表（{} 条）", table.size());
}

}  // namespace

void request_config_reload() {
    const auto* const engine = RELOAD_HANDLES.get();
    if (!engine) {
        print_line("⚠️  [reload] 未初始化句柄，忽略");
        return;
    }
    // One at a time, so that an older reading of a file cannot replace a newer one.
    static constinit Signal::Mutex reloading;
    const std::lock_guard lock(reloading);

    std::ignore = os::Door::open_creating(engine->config_dir);
    reload_coordinates(*engine);
    reload_key_presets(*engine);
    reload_settings(*engine);
    reload_action_hotkeys(*engine);
    print_line("✅ [reload] 完成");
}

}  // namespace velka::runner
