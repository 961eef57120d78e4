#include "dlls/dialring/menu_process.hpp"

#include <array>
#include <atomic>

#include "base/scope_exit.hpp"
#include "base/text.hpp"
#include "base/thread.hpp"
#include "os/door.hpp"
#include "os/folders.hpp"
#include "os/system.hpp"

namespace velka::dialring {
namespace {

constexpr auto EXIT_GRACE = 100ms;
constexpr std::string_view SELECTED_PREFIX = "SELECTED:";
// Relative to the library's folder, in order of preference.
constexpr std::array MENU_PROGRAMS = {L"qt_menu\\Velkadial.exe", L"qt_menu\\dialpop.exe",
                                      L"Velkadial.exe", L"dialpop.exe"};

fs::path library_folder() {
    HMODULE library = nullptr;
    GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        MENU_PROGRAMS.front(), &library);
    return os::module_path(library).parent_path();
}

fs::path find_menu_exe() {
    const auto folder = library_folder();
    for (const auto* name : MENU_PROGRAMS) {
        if (path_exists(folder / name)) return folder / name;
    }
    return folder / MENU_PROGRAMS.front();
}

// In a private folder of its own, where nothing but an administrator could replace it before the
// menu program reads it, should that run elevated. The folder goes with the file.
Result<fs::path> write_launch_config(std::string_view content) {
    static std::atomic<unsigned> launches = 0;
    const auto folder = os::create_private_folder("velka-ring", os::is_elevated());
    if (!folder) return fail(folder.error());
    const auto name =
        to_path(fmt::format("RMC{:x}_{:x}.tmp", GetCurrentProcessId(), launches.fetch_add(1)));
    if (const auto written = os::write_below(*folder, name, content); !written) {
        std::ignore = os::remove_tree(*folder);
        return fail(written.error());
    }
    return *folder / name;
}

}  // namespace

bool MenuProcess::launch(std::string_view launch_config) {
    release_child_handles();
    const auto config_file = write_launch_config(launch_config);
    if (!config_file) {
        callbacks_.report(fmt::format("写入临时配置文件失败: {}", config_file.error()));
        return false;
    }
    ScopeExit delete_file([&] { std::ignore = os::remove_tree(config_file->parent_path()); });
    callbacks_.report("生成临时配置文件: " + path_text(*config_file));
    if (!launch_menu_process(*config_file)) return false;

    // The program shows its menu as soon as it starts.
    active_ = visible_ = true;
    auto reader =
        start_thread("dialring-reader", [this, file = *config_file] { menu_reader_thread(file); });
    if (!reader) {
        close();
        return false;
    }
    reader_ = std::move(*reader);
    delete_file.dismiss();
    return true;
}

bool MenuProcess::launch_menu_process(const fs::path& config_file) {
    const auto program = find_menu_exe();
    callbacks_.report("启动圆盘程序: " + path_text(program));
    auto child = os::start_own_program({.program = program,
                                        .arguments = {"--config", path_text(config_file)},
                                        .input = os::Stream::Pipe,
                                        .output = os::Stream::Pipe,
                                        .error = os::Stream::Output},
                                       library_folder());
    if (!child) {
        callbacks_.report(
            fmt::format("CreateProcess 失败，错误码: {}", child.error().code.value()));
        return false;
    }
    child_ = std::move(*child);
    return true;
}

void MenuProcess::close() {
    if (active_) {
        write_command_line("EXIT");
        if (!child_.wait_for(EXIT_GRACE)) TerminateProcess(child_.handle.get(), 0);
    }
    release_child_handles();
}

bool MenuProcess::write_command_line(std::string_view text) {
    return active_ && os::write_all(child_.input.get(), std::string(text) + '\n').has_value();
}

void MenuProcess::release_child_handles() {
    if (reader_.joinable()) reader_.join();
    active_ = visible_ = false;
    child_ = {};
}

void MenuProcess::menu_reader_thread(const fs::path& config_file) {
    const ScopeExit become_idle([&] {
        std::ignore = os::remove_tree(config_file.parent_path());
        active_ = visible_ = false;
    });
    os::LineReader reader(child_.output.get());
    while (const auto line = reader.next()) {
        handle_line(*line);
        if (!active_) return;
    }
    // A child that has closed its output is still ours until it ends.
    WaitForSingleObject(child_.handle.get(), INFINITE);
}

void MenuProcess::handle_line(const std::string& line) {
    if (line == "MENU_SHOW" || line == "MENU_HIDE") {
        const bool shown = line == "MENU_SHOW";
        visible_ = shown;
        callbacks_.report(shown ? "菜单已显示" : "菜单已隐藏");
        callbacks_.on_state_change("menu_visible", shown ? 1 : 0);
    } else if (line == "CANCELED") {
        callbacks_.report("用户取消");
        callbacks_.on_cancel();
        callbacks_.on_state_change("canceled", 1);
    } else if (line == "EXIT") {
        callbacks_.report("菜单退出");
        active_ = visible_ = false;
        callbacks_.on_state_change("is_active", 0);
        callbacks_.on_state_change("menu_visible", 0);
    } else if (line.starts_with(SELECTED_PREFIX)) {
        const auto payload = line.substr(SELECTED_PREFIX.size());
        callbacks_.report("用户选择: ", payload);
        callbacks_.on_selected(payload.c_str());
    } else if (!line.empty()) {
        callbacks_.on_log(line.c_str());
    }
}

}  // namespace velka::dialring
