#include "radial/radial_process.hpp"

#include "actions/saved_action.hpp"
#include "base/files.hpp"
#include "base/json.hpp"
#include "base/scope_exit.hpp"
#include "base/text.hpp"
#include "base/thread.hpp"
#include "os/door.hpp"
#include "os/system.hpp"
#include "overlays/toast.hpp"
#include "radial/launch_config.hpp"
#include "speed/bridge_client.hpp"
#include "state/flags.hpp"

namespace velka::radial {
namespace {

constexpr auto EXIT_GRACE = 200ms;
constexpr std::string_view SELECTED_EVENT = "SELECTED:";

struct MenuEvent {
    std::string_view line;
    std::string_view note;
    std::optional<bool> shown;
};

// After EXIT the menu counts as shown until the program's output ends, with its window.
constexpr MenuEvent MENU_EVENTS[] = {
    {"MENU_SHOW", "菜单已显示", true},
    {"MENU_HIDE", "菜单已隐藏", false},
    {"CANCELED", "用户取消", false},
    {"EXIT", "收到 EXIT", std::nullopt},
};

OnceSlot<std::weak_ptr<RadialProcess>> RADIAL_PROCESS;

// Once that program has ended; a later one may have taken its place. True when it had not.
bool forget_ring_process(DWORD process_id) {
    return state::RING_PROCESS_ID.compare_exchange_strong(process_id, 0);
}

bool is_current_ring(DWORD process_id) {
    return process_id != 0 && state::RING_PROCESS_ID == process_id;
}

void set_menu_shown(bool shown) {
    state::OVERLAY_ACTIVE = shown;
    state::RADIAL_ACTIVE = shown;
}

Failure report_launch_failure(const std::string& reason) {
    log_line("❌ [圆盘] {}", reason);
    overlays::show_toast("圆盘启动失败", reason, overlays::ToastKind::Error);
    return fail("{}", reason);
}

void report(MenuOpener opener, std::string_view text) {
    if (opener == MenuOpener::Mouse) {
        print_line("[圆盘] {}", text);
    } else {
        log_line("[圆盘] {}", text);
    }
}

void queue_selection(std::string_view payload, const actions::ActionContext& context,
                     MenuOpener opener) {
    const auto entry = parse_json(payload);
    if (!entry) return report(opener, "解析选择失败: " + entry.error().detail);
    const auto name = selected_action_name(*entry);
    if (name.empty()) return report(opener, "选中空扇区（无动作），忽略");

    report(opener, "执行: " + name);
    const auto queue = context.action_queue.get();
    if (!queue) return;
    queue->submit("圆盘: " + name, [name, opener] {
        if (!actions::run_combo_action(name)) {
            report(opener, fmt::format("找不到 actions/{}.json", name));
        }
    });
}

// The flags are those of the ring that runs now; one that has been replaced leaves them alone.
void follow_event(std::string_view line, DWORD process_id) {
    for (const auto& event : MENU_EVENTS) {
        if (event.line != line) continue;
        state::log_debug("[圆盘] {}", event.note);
        if (event.shown && is_current_ring(process_id)) set_menu_shown(*event.shown);
    }
}

void read_events(HANDLE output, DWORD process_id, const actions::ActionContext& context,
                 MenuOpener opener, const fs::path& launch_folder) {
    const ScopeExit reset([process_id, &launch_folder] {
        const bool current = forget_ring_process(process_id);
        std::ignore = os::remove_tree(launch_folder);
        if (current) set_menu_shown(false);
        state::log_debug("[圆盘] 读线程退出 (PID={}){}", process_id,
                         current ? "，状态已复位" : "，已有新圆盘");
    });
    os::LineReader reader(output);
    while (const auto bytes = reader.next()) {
        const std::string line(trim(to_valid_utf8(*bytes)));
        if (line.starts_with(SELECTED_EVENT)) {
            queue_selection(line.substr(SELECTED_EVENT.size()), context, opener);
        } else {
            follow_event(line, process_id);
        }
    }
    if (const DWORD error = reader.error()) {
        log_line("[圆盘][诊断][{}] read 错误: {}（继续）", process_id, os::error_text(error));
    }
}

}  // namespace

RadialProcess::RadialProcess(fs::path program_dir, fs::path config_dir)
    : program_dir_(std::move(program_dir)), config_dir_(std::move(config_dir)) {}

fs::path RadialProcess::exe_path() const {
    return program_dir_ / "qt_menu" / "Velkadial.exe";
}

Result<> RadialProcess::show(const std::shared_ptr<actions::ActionContext>& context,
                             MenuOpener opener) {
    if (show_running()) return {};

    // A new program shows its menu without being asked.
    auto launched = launch();
    if (!launched) return fail(launched.error());
    auto& child = launched->process;
    auto reader = [output = std::move(child.output), id = child.id, context, opener,
                   folder = std::move(launched->launch_folder)] {
        read_events(output.get(), id, *context, opener, folder);
    };
    state::RING_PROCESS_ID = child.id;
    child_.set(std::move(child));
    set_menu_shown(true);

    const auto started = start_detached("radial-stdout", std::move(reader));
    if (started) return {};
    stop();  // nobody would ever clear the flags
    return fail("启动读线程失败: {}", started.error().detail);
}

bool RadialProcess::show_running() {
    const auto slot = child_.lock();
    auto& child = *slot;
    if (!child) return false;
    // Set before the write: a ring that ends after it clears them, one that ended before it is
    // found gone below.
    set_menu_shown(true);
    if (os::write_all(child->input.get(), "SHOW\n") && child->running()) return true;
    set_menu_shown(false);
    child->kill();
    forget_ring_process(child->id);
    child.reset();
    return false;
}

Result<RadialProcess::Launched> RadialProcess::launch() const {
    const auto program = path_text(exe_path());
    if (!path_exists(exe_path())) return report_launch_failure("圆盘程序不存在: " + program);
    const auto document = write_radial_config(config_dir_, program_dir_);
    if (!document) return fail(document.error());
    ScopeExit remove_folder([&] { std::ignore = os::remove_tree(document->parent_path()); });

    state::log_debug("[圆盘] 启动: {} --config {}", program, path_text(*document));
    auto child = os::start_own_program({.program = exe_path(),
                                        .arguments = {"--config", path_text(*document)},
                                        .input = os::Stream::Pipe,
                                        .output = os::Stream::Pipe,
                                        .dies_with_us = true});
    if (!child) {
        return report_launch_failure(
            fmt::format("启动圆盘失败: {}\n路径: {}", child.error().detail, program));
    }
    if (child->in_job) state::log_debug("[圆盘] 已加入 Job（崩溃自动清理）");
    remove_folder.dismiss();
    return Launched{std::move(*child), document->parent_path()};
}

void RadialProcess::stop() {
    if (const auto child = child_.exchange(std::nullopt)) {
        std::ignore = os::write_all(child->input.get(), "EXIT\n");
        if (!child->wait_for(EXIT_GRACE)) child->kill();
        forget_ring_process(child->id);
    }
    set_menu_shown(false);
}

std::shared_ptr<RadialProcess> create_radial_process(const fs::path& config_dir) {
    const auto program_dir = os::program_folder();
    auto radial = std::make_shared<RadialProcess>(program_dir, config_dir);
    log_line("[圆盘] 初始化 | exe_dir={} | exe_path={} | exists={} | config_dir={}",
             path_text(program_dir), path_text(radial->exe_path()), path_exists(radial->exe_path()),
             path_text(config_dir));
    RADIAL_PROCESS.set(radial);
    return radial;
}

void cleanup_child_processes() {
    print_line("🧹 [cleanup] 开始清理子进程");
    speed::kill_speed_bridges();
    print_line("🧹 [cleanup] bridge 已清理");

    if (const auto* const registered = RADIAL_PROCESS.get(); !registered) {
        print_line("🧹 [cleanup] 圆盘未注册，跳过");
    } else if (const auto radial = registered->lock()) {
        radial->stop();
        print_line("🧹 [cleanup] 圆盘已关闭");
    } else {
        print_line("🧹 [cleanup] 圆盘已不存在，跳过");
    }
    print_line("✅ [cleanup] 子进程清理完成");
}

}  // namespace velka::radial
