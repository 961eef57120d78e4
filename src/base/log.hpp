#pragma once

#include <string>
#include <string_view>
#include <utility>

#include <fmt/core.h>

namespace velka {

template <typename T>
class Sender;

namespace detail {
void log_text(std::string_view message);
void print_text(std::FILE* stream, std::string line);
}  // namespace detail

// Stamps the message with the local time, prints it and offers it to the log sender. It never
// filters and never waits: a line that finds no sender or no room is only printed.
template <typename... Args>
void log_line(fmt::format_string<Args...> format, Args&&... args) {
    detail::log_text(fmt::format(format, std::forward<Args>(args)...));
}

// The longest line that the log server takes, in bytes without its line feed. It ends the
// connection of a longer one.
inline constexpr std::size_t LONGEST_LOG_LINE = 1024 * 1024;

// The line as it may travel to the log server: one that is too long loses its end to a mark that
// says how long it was, and stays valid UTF-8.
std::string fit_log_line(std::string line);

// Replaces LOG_SENDER; the channel of the previous one closes.
void set_log_sender(Sender<std::string> sender);

// One UTF-8 line on standard output or error, written at once. These do not reach the log.
template <typename... Args>
void print_line(fmt::format_string<Args...> format, Args&&... args) {
    detail::print_text(stdout, fmt::format(format, std::forward<Args>(args)...));
}

template <typename... Args>
void print_error(fmt::format_string<Args...> format, Args&&... args) {
    detail::print_text(stderr, fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace velka
