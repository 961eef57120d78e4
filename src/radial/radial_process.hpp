#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "base/shared.hpp"
#include "os/process.hpp"

namespace velka::actions {
class ActionContext;
}

// The ring menu is a program of its own, started on first use and driven over its standard streams.
namespace velka::radial {

// What asked for the menu. Choices in a menu that the mouse started are printed, not logged.
enum class MenuOpener { Hotkey, Mouse };

// Keeps RADIAL_ACTIVE and OVERLAY_ACTIVE in step with the menu. Any thread may call it.
class RadialProcess {
public:
    RadialProcess(std::filesystem::path program_dir, std::filesystem::path config_dir);
    RadialProcess(const RadialProcess&) = delete;
    RadialProcess& operator=(const RadialProcess&) = delete;
    ~RadialProcess() { stop(); }

    [[nodiscard]] std::filesystem::path exe_path() const;

    // Shows the menu at the cursor; the chosen action goes on the context's action queue.
    Result<> show(const std::shared_ptr<actions::ActionContext>& context, MenuOpener opener);
    // Asks the program to end, and ends it after 200 ms. The next show starts a new one.
    void stop();

private:
    bool show_running();
    struct Launched {
        os::Process process;
        std::filesystem::path launch_folder;  // goes when the program's output ends
    };
    Result<Launched> launch() const;

    std::filesystem::path program_dir_;
    std::filesystem::path config_dir_;
    Locked<std::optional<os::Process>> child_;
};

// The engine's one controller: logs where it will look, and registers it for the clean-up below.
std::shared_ptr<RadialProcess> create_radial_process(const std::filesystem::path& config_dir);

// Ends the speed bridges and the menu program when the desktop program exits.
void cleanup_child_processes();

}  // namespace velka::radial
