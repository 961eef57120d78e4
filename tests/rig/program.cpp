/*
 * Starts a program with its streams piped, and lets a test send it lines and wait for what it
 * prints. A detached thread reads the output into a buffer under a lock; listing, counting and
 * waiting look only at that buffer. The reader also notes there that the output has ended, so a
 * wait for text can stop once no more can come.
 */
#include "tests/rig/program.hpp"

#include <algorithm>
#include <ranges>

#include "base/log.hpp"
#include "base/text.hpp"
#include "base/thread.hpp"
#include "tests/rig/wait.hpp"

namespace velka::rig {
namespace {

constexpr std::size_t LINES_SHOWN_ON_FAILURE = 60;
constexpr int STARTS_LOST_TO_WINE = 3;

}  // namespace

// tools/in-wine links these two folders to the build.
fs::path shipped_file(std::string_view name) {
    // Turns the slashes of a name such as "bin/run.exe" into backslashes.
    return (L"C:\\stage" / to_path(name)).make_preferred();
}

fs::path standin_file(std::string_view name) {
    return (L"C:\\standins" / to_path(name)).make_preferred();
}

Program::Program(const fs::path& file, std::vector<std::string> arguments)
    : name_(path_text(file.filename())) {
    // Errors share the pipe of the output, so a single reader collects both.
    const os::Command command{.program = file,
                              .arguments = std::move(arguments),
                              .flags = DETACHED_PROCESS,
                              .input = os::Stream::Pipe,
                              .output = os::Stream::Pipe,
                              .error = os::Stream::Output};
    auto started = os::start_process(command);
    // Under load Wine now and then loses a new process before any of its code has run, and says
    // only "internal error"; nothing of the program's was tried, so it is started again.
    for (int retry = 0; retry < STARTS_LOST_TO_WINE && !started &&
                        started.error().code.value() == ERROR_INTERNAL_ERROR;
         ++retry) {
        started = os::start_process(command);
    }
    if (!started) throw std::runtime_error(fmt::format("{}: {}", path_text(file), started.error()));
    process_ = std::move(*started);
    // The thread gets its own share of the buffer and never touches `this`, because the Program
    // may be moved or destroyed while the reader still waits on the pipe.
    std::ignore = start_detached("output", [pipe = std::move(process_.output), output = output_] {
        os::LineReader reader(pipe.get());
        while (auto line = reader.next()) output->lock()->lines.push_back(std::move(*line));
        output->lock()->ended = true;
    });
}

Program::~Program() {
    // A Program that was moved from holds no process, so it has nothing to kill or print.
    if (!process_.handle) return;
    process_.kill();
    if (!testing::Test::HasFailure()) return;
    const auto all = lines();
    const auto skipped = all.size() - std::min(all.size(), LINES_SHOWN_ON_FAILURE);
    for (const auto& line : all | std::views::drop(skipped)) print_line("  {}> {}", name_, line);
}

void Program::send_line(std::string_view line) const {
    std::ignore = os::write_all(process_.input.get(), std::string(line) + '\n');
}

std::vector<std::string> Program::lines(std::size_t from) const {
    const auto output = output_->lock();
    // A `from` beyond the last line gives an empty list.
    return {output->lines.begin() + std::min(from, output->lines.size()), output->lines.end()};
}

int Program::count(std::string_view text) const {
    return std::ranges::count_if(output_->lock()->lines,
                                 [&](const auto& line) { return contains(line, text); });
}

bool Program::prints(std::string_view text, int times) const {
    // On its own, so that the lock is let go before `count` takes it.
    const auto ended = [&] { return output_->lock()->ended; };
    // The wait also succeeds when the output ends, so the count is taken again. `ended` is set
    // after the last line is stored, which makes that count final.
    return eventually([&] { return ended() || count(text) >= times; }) && count(text) >= times;
}

std::optional<DWORD> Program::exit_code() const {
    const auto code = process_.wait_for(PATIENCE);
    // The process can be gone while the reader still has lines to take from the pipe. This gives
    // it time to store them; the exit code is returned either way.
    if (code) std::ignore = eventually([&] { return output_->lock()->ended; });
    return code;
}

}  // namespace velka::rig
