#include "shell/commands/creator.hpp"

#include <mutex>

#include "actions/action_file.hpp"
#include "actions/interpreter.hpp"
#include "base/log.hpp"
#include "base/signal.hpp"
#include "base/thread.hpp"
#include "config/config_dir.hpp"
#include "config/sign_in.hpp"
#include "link/api.hpp"
#include "overlays/toast.hpp"
#include "runner/reload.hpp"
#include "shell/app_windows.hpp"
#include "shell/commands/action.hpp"
#include "win/window.hpp"

namespace velka::shell {
namespace {

// For the window behind the creator's to come to the front.
constexpr auto HIDE_PAUSE = 150ms;

using RunFinished = std::function<void(const actions::RunReport&)>;

// On a thread of its own, one run at a time; `finished` then runs on the user-interface thread.
Result<> start_run(App& app, const actions::ActionEngine& engine, Json steps, Millis pause,
                   RunFinished finished) {
    return start_detached("velka-creator-run", [&app, &engine, steps = std::move(steps), pause,
                                                finished = std::move(finished)] {
        static constinit Signal::Mutex one_at_a_time;
        const std::lock_guard lock(one_at_a_time);
        sleep_for(pause);
        app.ui.post(std::bind_front(finished, actions::execute_steps(engine, steps)));
    });
}

// Nothing when every step ran.
std::optional<std::string> failure_status(const actions::RunReport& report) {
    if (!report.failures.empty()) return "执行失败: " + actions::failures_text(report.failures);
    if (report.stopped) return "执行失败: 发现错误弹窗，已中断";
    return std::nullopt;
}

void show_status(App& app, std::string status) {
    app.creator.set_status(std::move(status));
    emit_creator_updated(app);
}

void run_creator_steps(App& app, const CreatorState::Steps& steps) {
    const auto* engine = actions::ACTION_ENGINE.get();
    if (engine == nullptr) {
        log_line("[creator] engine 未注入，跳过执行");
        return;
    }
    const auto started = start_run(app, *engine, steps, {}, [&app](const auto& report) {
        if (const auto failure = failure_status(report)) show_status(app, *failure);
    });
    if (!started) show_status(app, "执行失败: " + started.error().detail);
}

void on_action_captured(App& app, CapturedClick click) {
    click.title = os::window_title(click.window);
    const auto steps = app.creator.record(click);
    emit_creator_updated(app);
    if (!steps.empty()) run_creator_steps(app, steps);
}

void toast_saving(const std::string& name, const std::optional<Result<std::string>>& synced) {
    if (synced && !*synced) {
        overlays::show_toast(
            "已本地保存",
            fmt::format("动作 '{}' 已保存（同步失败：{}，下次启动重试）", name, synced->error()),
            overlays::ToastKind::Warning);
    } else {
        overlays::show_toast("保存成功",
                             fmt::format("动作 '{}' 已保存{}", name, synced ? "并同步" : ""),
                             overlays::ToastKind::Success);
    }
}

void on_capture_cancelled(App& app) {
    creator_edit<&CreatorState::cancel_capture>(app);
    app.windows.emit("action-capture-cancelled", nullptr);
}

}  // namespace

void start_capturing(App& app) {
    app.capture_hook.enable({
        .on_click =
            [&app](const CapturedClick& click) {
                app.ui.post([&app, click] { on_action_captured(app, click); });
            },
        .on_click_cancelled = [&app] { app.ui.post([&app] { on_capture_cancelled(app); }); },
        .on_hotkey_event =
            [&app](std::string_view event, const Json& payload) {
                app.ui.post([&app, event, payload] { app.windows.emit(event, payload); });
            },
    });
}

void stop_capturing(App& app) {
    creator_edit<&CreatorState::cancel_capture>(app);
    app.capture_hook.disable();
}

void emit_creator_updated(App& app) {
    app.capture_hook.set_click_capture(app.creator.capturing());
    app.windows.emit("creator-updated", app.creator.snapshot());
}

void begin_action_capture(App& app, Capture capture) {
    // The prompt stays in sight while the operator turns to the target.
    if (!app.creator.capturing()) {
        if (const auto window = app.windows.find(label::ACTION_CREATOR)) {
            window->show();
            std::ignore = window->set_always_on_top(true);
        }
        win::set_foreground_if_window(app.coordinates.find_target_window());
    }
    app.creator.begin_capture(std::move(capture));
    emit_creator_updated(app);
}

void creator_add_input(App& app, const std::string& text, const std::string& mode) {
    begin_action_capture(app, {CaptureKind::Input, mode, text});
}

void creator_add_calc_input(App& app, const std::string& text, const std::string& mode) {
    begin_action_capture(app, {CaptureKind::CalcInput, mode, text});
}

void creator_add_paste(App& app, const std::string& paste_type) {
    begin_action_capture(app, {CaptureKind::Paste, paste_type});
}

void creator_add_edit(App& app, const std::string& action) {
    begin_action_capture(app, {CaptureKind::Edit, action});
}

void creator_add_delay(App& app, double seconds) {
    app.creator.add_delay(seconds);
    emit_creator_updated(app);
}

Json creator_get_state(const App& app) {
    return app.creator.snapshot();
}

void creator_new(App& app, const std::string& name) {
    app.creator.start_new(name);
    emit_creator_updated(app);
}

void creator_set_name(App& app, const std::string& name) {
    app.creator.rename(name);
    emit_creator_updated(app);
}

void creator_select(App& app, int index) {
    app.creator.select(index);
    emit_creator_updated(app);
}

Result<bool> creator_toggle_insert(App& app) {
    auto inserting = app.creator.toggle_insert();
    if (inserting) emit_creator_updated(app);
    return inserting;
}

void creator_set_hotkey(App& app, const std::optional<std::string>& hotkey) {
    app.creator.set_hotkey(hotkey);
}

Result<> creator_execute(App& app) {
    const auto* engine = actions::ACTION_ENGINE.get();
    if (engine == nullptr) return fail("engine 未注入");
    if (app.creator.steps().empty()) return fail("没有动作可执行");

    const auto finished = [&app](const actions::RunReport& report) {
        if (const auto window = app.windows.find(label::ACTION_CREATOR)) {
            window->show();
            window->focus();
        }
        show_status(app, failure_status(report).value_or(
                             fmt::format("立即执行完成（{} 步）", report.total)));
    };
    auto started = start_run(app, *engine, app.creator.steps(), HIDE_PAUSE, finished);
    if (!started) return started;
    if (const auto window = app.windows.find(label::ACTION_CREATOR)) window->hide();
    return {};
}

Result<> creator_save(App& app) {
    const auto& name = app.creator.name();
    const auto& hotkey = app.creator.hotkey();
    if (name.empty()) return fail("动作名称为空");
    if (app.creator.steps().empty()) return fail("没有动作可保存");
    if (const auto checked = check_file_name(name); !checked) return checked;
    if (const auto checked = check_hotkey(hotkey.value_or("")); !checked) return checked;

    const auto action =
        actions::new_action_file(name, app.creator.steps(), config::read_sign_in().user_name);
    const auto saved =
        actions::save_action_file(config::resolve_config_dir(), action,
                                  hotkey ? std::optional<Json>(*hotkey) : std::optional<Json>());
    if (!saved) return labelled("保存失败", saved);
    runner::request_config_reload();

    show_status(app, fmt::format("已保存 \"{}\"{}", name,
                                 hotkey ? fmt::format(" (热键 {})", *hotkey) : ""));
    // The server may take its time: the windows must not wait for it.
    app.page_worker.post([&app, action] {
        app.ui.post([name = action.name, synced = link::notify_action_saved(action)] {
            toast_saving(name, synced);
        });
    });
    return {};
}

Result<> creator_load(App& app, const FileName& name) {
    const auto document = load_action(name);
    if (!document) return fail(document.error());
    const Json& steps = member(*document, "actions");
    if (!steps.is_array()) return fail("missing field `actions`");
    // Under the file's name, not the one inside it: a copied file must not replace its original.
    app.creator.load(name.text, steps.get<CreatorState::Steps>(), text_member(*document, "hotkey"));
    emit_creator_updated(app);
    return {};
}

}  // namespace velka::shell
