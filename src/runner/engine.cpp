#include "runner/engine.hpp"

#include <shellscalingapi.h>

#include "actions/interpreter.hpp"
#include "base/files.hpp"
#include "base/quote.hpp"
#include "base/text.hpp"
#include "config/config_dir.hpp"
#include "config/coordinates.hpp"
#include "config/default_files.hpp"
#include "config/documents_backup.hpp"
#include "config/log_sender.hpp"
#include "config/settings.hpp"
#include "dxf_watcher/watcher.hpp"
#include "hotkey/hooks.hpp"
#include "hotkey/service.hpp"
#include "monitor/monitor.hpp"
#include "mouse/service.hpp"
#include "os/door.hpp"
#include "os/process.hpp"
#include "os/system.hpp"
#include "overlays/focused_input.hpp"
#include "overlays/toast.hpp"
#include "radial/radial_process.hpp"
#include "runner/action_hotkeys.hpp"
#include "runner/handlers/hotkey_functions.hpp"
#include "runner/handlers/mouse.hpp"
#include "runner/main_loop.hpp"
#include "runner/monitor_consumer.hpp"
#include "runner/poll_control.hpp"
#include "runner/reload.hpp"
#include "runner/settings.hpp"
#include "speed/bridge_client.hpp"
#include "speed/window_speed.hpp"
#include "state/flags.hpp"
#include "state/slots.hpp"
#include "win/uia_probe.hpp"

namespace velka::runner {
namespace {

// The program has no console, so the reason is lost unless the log sender gets time to pass it on.
[[noreturn]] void abandon_start() {
    constexpr auto LAST_LINES_PAUSE = 300ms;
    sleep_for(LAST_LINES_PAUSE);
    os::exit_process(1);
}

// The program cannot work without this part, so its failure ends the process.
template <typename T>
T require(Result<T> part, std::string_view name) {
    if (part) return std::move(*part);
    log_line("[启动] ❌ {} 启动失败: {}", name, part.error());
    abandon_start();
}

// It stays outside the job: it serves other senders too, and a second one ends by itself.
void start_log_server() {
    const auto program = os::program_folder() / "velka-log-server.exe";
    if (!path_exists(program)) {
        log_line("[启动] ⚠️ 找不到托盘进程: {}", path_text(program));
    } else if (const auto server = os::start_own_program({.program = program}); !server) {
        log_line("[启动] ❌ 拉起托盘失败: {}", server.error().detail);
    }
}

fs::path prepare_config_dir() {
    auto config_dir = config::resolve_config_dir(config::FallbackNote::StandardError);
    config::restart_log_sender(config_dir);
    log_line("[启动] velka-runner 引擎 | 配置目录: {}", path_text(config_dir));
    start_log_server();

    // Restore first: a default file would stand in the way of the operator's own.
    std::ignore = os::Door::open_creating(config_dir);
    if (const int restored = config::migrate_config_from_documents(config_dir); restored > 0) {
        log_line("[启动] 已从文档目录恢复 {} 项配置", restored);
    }
    config::write_default_config_files(config_dir);
    std::ignore = start_detached("velka-docs-backup",
                                 [config_dir] { config::backup_config_to_documents(config_dir); });
    return config_dir;
}

config::CoordinateProfile read_coordinates(const fs::path& config_dir) {
    auto profile = config::load_coordinates(config_dir);
    if (!profile) {
        log_line("[启动] ⚠️ 读 coordinates.json 失败: {}，使用默认空配置", profile.error());
        return config::default_coordinate_profile();
    }
    log_line("[启动] 加载 {} 个坐标", profile->coordinates.size());
    return std::move(*profile);
}

Json read_settings(const fs::path& config_dir) {
    auto settings = config::read_settings(config_dir);
    if (settings) return std::move(*settings);
    log_line("[启动] ⚠️ 读 hotkeys.json 失败: {}，使用内置默认值", settings.error());
    return config::default_settings();
}

std::shared_ptr<win::UiaProbe> load_uiaprobe() {
    const auto source = win::uiaprobe_source();
    if (source.refusal == win::UiaDllRefusal::NotAFullPathOfAFile) {
        log_line("[启动] ⚠️ UIA_DLL 不是已有文件的完整路径，已忽略: \"{}\"，改用 {}",
                 *source.ignored, path_text(source.path));
    } else if (source.refusal == win::UiaDllRefusal::NotTheProgramsOwn) {
        log_line("[启动] ⚠️ UIA_DLL {}，以管理员身份运行时不采用: \"{}\"，改用 {}", source.reason,
                 *source.ignored, path_text(source.path));
    } else if (source.from_environment) {
        log_line("[启动] UIA 按 UIA_DLL 加载: {}", path_text(source.path));
    }
    auto uia = win::UiaProbe::load(source);
    if (!uia) {
        log_line("[启动] ❌ UIA 加载失败: {}", uia.error());
        log_line("[启动]    请确认 uiaprobe.dll 在 exe 同级目录");
        abandon_start();
    }
    log_line("[启动] UIA 焦点服务已加载");
    return std::move(*uia);
}

// The first problems of a conversion, a line each; the log has them all.
std::string problem_lines(const std::vector<std::string>& problems) {
    constexpr std::size_t SHOWN = 6;
    if (problems.size() <= SHOWN) return join(problems, "\n");
    const std::vector first(problems.begin(), problems.begin() + SHOWN - 1);
    return fmt::format("{}\n…另有 {} 条，见日志", join(first, "\n"),
                       problems.size() - first.size());
}

void toast_conversion(const dxf_watcher::DxfConvertResult& result) {
    const auto name = path_text(result.src.filename());
    const auto removed =
        result.removed_count == 0 ? "" : fmt::format("，删除 {} 个旧图纸", result.removed_count);
    if (result.ok()) {
        overlays::show_toast("DXF 转换完成",
                             fmt::format("{}：{} 个文件{}", name, result.file_count, removed),
                             overlays::ToastKind::Success);
    } else if (result.every_drawing) {
        auto lines = result.problems;
        lines.insert(lines.begin(),
                     fmt::format("图纸齐全：{} 个文件{}", result.file_count, removed));
        overlays::show_toast("DXF 转换完成，有文件损坏：" + name, problem_lines(lines),
                             overlays::ToastKind::Warning);
    } else {
        const auto title =
            result.file_count == 0
                ? "DXF 转换失败：" + name
                : fmt::format("DXF 部分转换失败：{}（已转换 {} 个文件）", name, result.file_count);
        overlays::show_toast(title, problem_lines(result.problems), overlays::ToastKind::Error);
    }
}

void start_dxf_watcher(const fs::path& config_dir) {
    const auto watcher = dxf_watcher::DxfWatcher::start(config_dir, toast_conversion);
    dxf_watcher::DXF_WATCHER.set(watcher);
    log_line("[启动] DXF 转换 watcher 已就绪（enabled={}）",
             watcher->dxf_config_snapshot().enabled);
}

// Each step of the start-up leaves in the members what later steps need.
class Engine {
public:
    // Fails when one of the threads cannot be created.
    Result<> start() {
        apply_settings();
        start_monitor();
        front_start_target();
        announce_focus_tracking();
        context_.uia = load_uiaprobe();  // the hotkey side asks it as each key is matched
        if (auto started = start_input(); !started) return started;
        build_action_context();
        build_speed_control();
        context_.radial = radial::create_radial_process(config_dir_);
        if (auto started = start_following_target(); !started) return started;
        register_reload_handles();
        start_dxf_watcher(config_dir_);
        register_action_engine();
        load_action_hotkey_table();
        if (auto started = start_server_link(); !started) return started;
        return start_action_queue();
    }

    void run() {
        log_line("[启动] ▶ 开始监听（切到Velka软件按键，Ctrl+C 退出）");
        run_main_loop(context_, *server_, inputs_);
        server_.reset();
        shut_down_engine(std::move(hooks_));
    }

private:
    // The sending side of a new channel to the main loop.
    template <typename T>
    Sender<T> connect(Receiver<T>& input) {
        auto channel = inputs_.waker.channel<T>();
        input = std::move(channel.receiver);
        return channel.sender;
    }

    void apply_settings() {
        hotkey_tables_->set_bindings(hotkey::load_hotkey_bindings(settings_));
        log_line("[启动] 解析出 {} 条热键", hotkey_tables_->bindings.get()->size());

        apply_switches(settings_);
        log_line("[启动] 自动大写: {} | 离开Velka关大写: {}", state::auto_caps ? "开" : "关",
                 state::off_safe ? "开" : "关");

        const auto mouse = mouse::parse_mouse_config(global_settings(settings_));
        mouse_config_->set(mouse);
        context_.mouse_config = mouse_config_;
        log_line("[启动] 鼠标: 间隔={}s ({} 模式), 右键回车={}", number_text(mouse.listen_interval),
                 mouse.hook_mode() ? "Hook" : "Polling", mouse.right_enter_enabled);

        // The monitor reads this as soon as it binds a target.
        state::EVENT_DRIVEN_HOTKEYS = tracking_.event_driven();
    }

    void start_monitor() {
        auto events = make_channel<monitor::MonitorEvent>();
        monitor_events_ = std::move(events.receiver);
        const auto path = os::program_folder() / "winwatch.dll";
        auto judged = os::program_file(path, os::ProgramKind::Library);
        if (!path_exists(path)) {
            judged = fail("DLL 不存在: {}", path_text(path));
        } else if (!judged) {
            judged = fail("{} {}，不加载", path_text(path), judged.error().detail);
        }
        const auto winwatch = require(std::move(judged), "WindowMonitor");
        context_.monitor =
            require(monitor::WindowMonitor::start(winwatch, monitor::load_monitor_config(settings_),
                                                  events.sender),
                    "WindowMonitor");
        log_line("[启动] WindowMonitor 已启动");
    }

    // A target that the monitor binds later reaches the engine through the consumer.
    void front_start_target() {
        start_target_ = context_.monitor->bound_window();
        if (!start_target_) {
            log_line("[启动] ⚠️ 未检测到Velka窗口，后台持续等待...（不阻塞启动流程）");
            return;
        }
        log_line("[启动] 启动时目标窗口: '{}'", os::window_title(start_target_));
        if (bring_target_to_front(start_target_)) {
            log_line("[启动] 已激活Velka到前台");
        } else {
            log_line("[启动] ⚠️ 激活Velka到前台失败");
        }
    }

    void announce_focus_tracking() const {
        if (tracking_.event_driven()) {
            log_line("[启动] 事件驱动模式（hti={:.3f}，等待目标绑定后自动启用 Hook2）",
                     tracking_.interval);
        } else {
            log_line("[启动] 轮询模式（hti={:.3f}，不启用 Hook2）", tracking_.interval);
        }
    }

    Result<> start_input() {
        auto hook_events = make_channel<state::HookEvent>();
        hooks_ = require(hotkey::start_hook_manager(hook_events.sender), "HookManager");
        state::TARGET_HWND = start_target_;
        hotkey::apply_intercept_rules(mouse_config_->get()->hook_mode());

        auto mouse_side = make_channel<state::HookEvent>();
        auto hotkey_side = make_channel<state::HookEvent>();
        auto dispatcher = hotkey::start_dispatcher(std::move(hook_events.receiver),
                                                   mouse_side.sender, hotkey_side.sender);
        if (!dispatcher) return dispatcher;

        auto mouse = mouse::MouseService::start(mouse_config_, std::move(mouse_side.receiver),
                                                connect(inputs_.gestures));
        if (!mouse) return fail(mouse.error());
        mouse_service_ = std::move(*mouse);

        context_.dialog_sender = connect(inputs_.dialog_requests);
        const hotkey::FocusQuestion focus{
            .minds_fields =
                [](const hotkey::HotkeyHit& hit) {
                    return needs_focus(find_hotkey_function(hit.function).guard, hit.hotkey);
                },
            // Without UI Automation the focus cannot be judged.
            .in_text_field =
                [uia = context_.uia] { return uia ? uia->focus_is_text_edit() : std::nullopt; }};
        return hotkey::start_hotkey_service(std::move(hotkey_side.receiver), hotkey_tables_, focus,
                                            connect(inputs_.hotkeys));
    }

    void build_action_context() {
        const auto driver = std::make_shared<win::InputDriver>();
        state::RELEASE_INPUT_CALLBACK.set([driver] {
            driver->release_all_keys();
            driver->release_mouse_buttons();
        });
        const auto menu_wait = mouse_config_->get()->menu_wait();
        log_line("[启动] 菜单等待时间: {}ms（左键时间阈值）", menu_wait.count());

        context_.window_manager = win::create_window_manager(settings_);
        context_.window_manager->set_target(start_target_);
        context_.monitor->set_window_manager(context_.window_manager);

        context_.action_context = std::make_shared<actions::ActionContext>(
            driver, context_.window_manager, start_target_, std::move(coordinates_));
        context_.action_context->menu_wait = menu_wait;
        context_.action_context->intercept_physical_mouse = intercepts_physical_mouse(settings_);
        context_.action_context->key_presets.set(config::load_key_presets(config_dir_));
    }

    void build_speed_control() {
        const auto config = win::load_speed_window_config(settings_);
        speed_ = std::make_shared<speed::SpeedControl>(context_.window_manager, config);
        log_line("[启动] 速度监控已启动（倍率={}, 关键词={}）", number_text(config.factor),
                 list_text(config.titles));

        polls_ = std::make_shared<PollControl>(context_.monitor, speed_,
                                               child_poll_interval(settings_), tracking_.interval);
        if (tracking_.event_driven()) {
            log_line("[启动] 子窗口更新已切换为事件驱动（hook2），不启轮询");
        } else {
            polls_->start_child_poll();
        }
        context_.monitor->set_tracking_listener([polls = std::weak_ptr(polls_)](bool by_events) {
            if (const auto held = polls.lock()) held->follow_focus(by_events);
        });
    }

    Result<> start_following_target() {
        const auto worker = speed::start_refresh_worker(speed_);
        if (!worker) return fail(worker.error());
        refresh_requests_ = *worker;

        auto consumer = start_monitor_consumer(std::move(monitor_events_),
                                               {context_, speed_, refresh_requests_});
        if (consumer && !tracking_.event_driven()) polls_->start_hotkey_poll(tracking_.interval);
        return consumer;
    }

    void register_reload_handles() const {
        RELOAD_HANDLES.set({config_dir_, context_.action_context, hotkey_tables_, mouse_config_,
                            context_.monitor, speed_, refresh_requests_, polls_});
        log_line("[启动] 配置热重载句柄已注册（ctrl+shift+r）");
    }

    void register_action_engine() const {
        actions::ACTION_ENGINE.set({
            .context = context_.action_context,
            .formula_callback =
                [uia = context_.uia] { return overlays::evaluate_focused_input(*uia); },
            .uia_check =
                [uia = context_.uia, actions = context_.action_context](std::string_view name) {
                    return uia_named_coordinate_enabled(*uia, *actions, name).value_or(false);
                },
        });
        log_line("[启动] ✅ ActionEngine 已构造并注入");
        log_line("[启动] 全局 ActionContext 已注册");
    }

    void load_action_hotkey_table() const {
        hotkey_tables_->set_actions(load_action_hotkeys(config_dir_ / config::ACTIONS_FOLDER));
        log_line("[启动] 动作热键表已加载（{} 条）", hotkey_tables_->actions.get()->size());
    }

    Result<> start_server_link() {
        auto server = link::ServerLink::start(config_dir_, connect(inputs_.server_events),
                                              request_config_reload);
        if (!server) return fail(server.error());
        server_ = std::move(*server);
        return {};
    }

    Result<> start_action_queue() const {
        auto queue = actions::ActionQueue::start();
        if (!queue) return fail(queue.error());
        context_.action_context->action_queue.set(std::move(*queue));
        return {};
    }

    fs::path config_dir_ = prepare_config_dir();
    config::CoordinateProfile coordinates_ = read_coordinates(config_dir_);
    Json settings_ = read_settings(config_dir_);
    FocusTracking tracking_ = focus_tracking(settings_);
    std::shared_ptr<hotkey::HotkeyTables> hotkey_tables_ = std::make_shared<hotkey::HotkeyTables>();
    std::shared_ptr<Snapshot<mouse::MouseConfig>> mouse_config_ =
        std::make_shared<Snapshot<mouse::MouseConfig>>();

    HWND start_target_ = nullptr;
    Receiver<monitor::MonitorEvent> monitor_events_;
    std::shared_ptr<speed::SpeedControl> speed_;
    Sender<speed::RefreshRequest> refresh_requests_;
    std::shared_ptr<PollControl> polls_;
    std::unique_ptr<hotkey::HookManager> hooks_;
    std::unique_ptr<mouse::MouseService> mouse_service_;
    std::unique_ptr<link::ServerLink> server_;
    HotkeyContext context_;
    LoopInputs inputs_;
};

}  // namespace

void shut_down_engine(std::unique_ptr<hotkey::HookManager> hooks) {
    hooks.reset();
    speed::kill_speed_bridges();
    log_line("[启动] 👋 引擎已退出");
}

void run_engine() {
    SetProcessDpiAwareness(PROCESS_SYSTEM_DPI_AWARE);
    Engine engine;
    if (const auto started = engine.start(); !started) {
        log_line("[启动] ❌ {}", started.error());
        return;
    }
    engine.run();
}

}  // namespace velka::runner
