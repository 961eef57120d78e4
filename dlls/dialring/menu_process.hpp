#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <thread>

#include "base/files.hpp"
#include "dlls/dialring/callbacks.hpp"
#include "os/process.hpp"

namespace velka::dialring {

// The menu program as a child, and the thread that turns its lines into callbacks. Only the
// host's thread opens and closes the child's handles, and only while no reader runs.
class MenuProcess {
public:
    explicit MenuProcess(const Callbacks& callbacks) : callbacks_(callbacks) {}
    ~MenuProcess() { close(); }

    // Starts a child in place of one that has ended; `launch_config` is the document for it.
    bool launch(std::string_view launch_config);
    // Asks the child to exit, ends it if it does not, and waits for the reader.
    void close();
    bool write_command_line(std::string_view text);

    // Unlike `active`, this knows of a death that the reader has not yet noticed.
    [[nodiscard]] bool running() const { return active_ && child_.running(); }
    [[nodiscard]] bool active() const { return active_; }
    [[nodiscard]] bool visible() const { return visible_; }

private:
    bool launch_menu_process(const fs::path& config_file);
    void menu_reader_thread(const fs::path& config_file);
    void handle_line(const std::string& line);
    void release_child_handles();

    const Callbacks& callbacks_;
    std::atomic<bool> active_ = false;
    std::atomic<bool> visible_ = false;
    os::Process child_;
    std::jthread reader_;
};

}  // namespace velka::dialring
