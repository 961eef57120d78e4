#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/files.hpp"
#include "base/shared.hpp"
#include "os/process.hpp"

namespace velka::rig {

// A built file: shipped_file("bin/run.exe"), standin_file("Panelorix.exe").
fs::path shipped_file(std::string_view name);
fs::path standin_file(std::string_view name);

// A running program whose output and error lines are collected. It is killed when this goes, and
// if the test has failed by then, its last lines are printed. Throws when it cannot be started.
class Program {
public:
    explicit Program(const fs::path& file, std::vector<std::string> arguments = {});
    Program(Program&&) = default;
    ~Program();

    void send_line(std::string_view line) const;
    void close_input() { process_.input.reset(); }

    [[nodiscard]] std::vector<std::string> lines(std::size_t from = 0) const;
    // How many lines so far contain `text`.
    [[nodiscard]] int count(std::string_view text) const;
    // Waits until `times` lines contain `text`.
    [[nodiscard]] bool prints(std::string_view text, int times = 1) const;
    // Waits for its end, and for its last output; nothing when it goes on running.
    [[nodiscard]] std::optional<DWORD> exit_code() const;

    [[nodiscard]] const os::Process& process() const { return process_; }

private:
    struct Output {
        std::vector<std::string> lines;
        bool ended = false;
    };

    std::string name_;
    os::Process process_;
    std::shared_ptr<Locked<Output>> output_ = std::make_shared<Locked<Output>>();
};

}  // namespace velka::rig
