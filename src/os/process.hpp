#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/line_buffer.hpp"
#include "os/handle.hpp"

namespace velka::os {

// Where a child's standard stream leads. For standard error, Output joins it to standard output.
enum class Stream { Null, Pipe, Output };

struct Command {
    std::filesystem::path program;  // taken as it is: no search, no command interpreter
    std::vector<std::string> arguments;
    std::filesystem::path folder;  // the working folder; empty for the folder of `program`
    DWORD flags = CREATE_NO_WINDOW;
    Stream input = Stream::Null;
    Stream output = Stream::Null;
    Stream error = Stream::Null;
    bool dies_with_us = false;  // put it into kill_on_close_job
    // When we are elevated, it runs with the operator's rights alone, so that what it writes and
    // removes on paths from outside is only what the operator could without elevation.
    bool unelevated = false;
};

// A started child. Dropping this leaves it running.
struct Process {
    Handle handle;
    DWORD id = 0;
    bool in_job = false;
    // Our ends of the streams that are pipes.
    Handle input;
    Handle output;
    Handle error;

    [[nodiscard]] bool running() const { return !is_signalled(handle.get()); }
    // The exit code, or nothing when it is still running after `limit`.
    std::optional<DWORD> wait_for(Clock::duration limit) const;
    // Ends it by force and waits until it is gone.
    void kill() const;
};

// The child inherits its three standard streams and no other handle. A program that lies in this
// program's folder is one of its own, and starts only as start_own_program starts it.
Result<Process> start_process(const Command& command);
// One of the program's own, from `own_folder`: the program must pass os::program_file, and the
// file that passed is held until it runs. A refusal says which file and why.
Result<Process> start_own_program(Command command, const std::filesystem::path& own_folder);
Result<Process> start_own_program(Command command);

// This process's token without what elevation gives: Administrators count only to deny, the
// privileges are gone, the user owns what it makes and its integrity is the operator's usual one.
// What the operator's programs run with; a child with `Command::unelevated` runs with it.
Result<Handle> unelevated_token();

// Asks the system to start the running program again, elevated, in its own folder and with no
// arguments; the operator may say no. Not through the shell's associations: the file is a program
// of ours, named whole.
Result<> request_elevated_copy();

// One argument as the child's command-line parser will read it back.
std::string quote_argument(std::string_view argument);

// The one job whose processes end with this one, however that ends; null when there is none.
HANDLE kill_on_close_job();

// Blocking reads and writes on a pipe or file.
Result<> write_all(HANDLE stream, std::string_view bytes);
// What one read brings; empty at the end of the stream.
std::string read_some(HANDLE stream);

class LineReader {
public:
    explicit LineReader(HANDLE stream)
        : stream_(stream), is_pipe_(GetFileType(stream) == FILE_TYPE_PIPE) {}
    // Waits for the next line; nothing at the end of the stream. A line that a failed read cut
    // short is dropped, while one that the stream's end leaves without a line feed is given.
    std::optional<std::string> next();
    // Why the stream ended; 0 when the other side simply closed it.
    [[nodiscard]] DWORD error() const { return error_; }

private:
    HANDLE stream_;
    bool is_pipe_;
    DWORD error_ = 0;
    LineBuffer buffer_;
};

}  // namespace velka::os
