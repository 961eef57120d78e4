#include "base/log.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

#include "base/channel.hpp"
#include "base/shared.hpp"
#include "base/text.hpp"

namespace velka {
namespace {

// Never destroyed: threads go on logging while the process ends.
Locked<Sender<std::string>>& log_sender() {
    static auto* const LOG_SENDER = new Locked<Sender<std::string>>;
    return *LOG_SENDER;
}

}  // namespace

void detail::log_text(std::string_view message) {
    auto line = fmt::format("[{}] {}", local_time_text(), message);
    print_text(stdout, line);
    log_sender().get().try_send(std::move(line));
}

std::string fit_log_line(std::string line) {
    if (line.size() <= LONGEST_LOG_LINE) return line;
    const auto mark = fmt::format("…（已截断，原长 {} 字节）", line.size());
    auto end = LONGEST_LOG_LINE - mark.size();
    // Not inside a character: its continuation bytes are 10xxxxxx.
    while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) --end;
    line.resize(end);
    return line + mark;
}

void set_log_sender(Sender<std::string> sender) {
    log_sender().set(std::move(sender));
}

void detail::print_text(std::FILE* stream, std::string line) {
    line += '\n';
    static constinit Signal::Mutex mutex;
    const std::lock_guard lock(mutex);
#ifdef _WIN32
    // The C runtime would add carriage returns, and a console would apply its code page.
    HANDLE handle = GetStdHandle(stream == stdout ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    DWORD ignored = 0;
    if (GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &ignored)) {
        const auto wide = to_wide(line);
        WriteConsoleW(handle, wide.data(), wide.size(), &ignored, nullptr);
    } else {
        WriteFile(handle, line.data(), line.size(), &ignored, nullptr);
    }
#else
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fflush(stream);
#endif
}

}  // namespace velka
