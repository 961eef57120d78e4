#pragma once

#include <string>
#include <system_error>
#include <utility>

#include <fmt/core.h>
#include <tl/expected.hpp>

namespace velka {

enum class ErrorKind {
    Win32,
    DllLoad,
    DllSymbol,
    Config,
    InvalidWindow,
    Operation,
    Io,
    Json,
    Other
};

struct CommonError {
    ErrorKind kind = ErrorKind::Other;
    std::string detail;
    std::error_code code;  // set when the system reported the failure

    // What the operator reads: the kind's prefix, then the detail. Also what "{}" formats.
    [[nodiscard]] std::string text() const;
    [[nodiscard]] bool is_not_found() const { return code == std::errc::no_such_file_or_directory; }
};

template <typename T = void>
class [[nodiscard]] Result : public tl::expected<T, CommonError> {
public:
    using tl::expected<T, CommonError>::expected;
};

using Failure = tl::unexpected<CommonError>;

inline Failure fail(CommonError error) {
    return Failure(std::move(error));
}

inline Failure fail(std::error_code code) {
    return fail(CommonError{ErrorKind::Io, code.message(), code});
}

template <typename... Args>
Failure fail(ErrorKind kind, fmt::format_string<Args...> format, Args&&... args) {
    return fail(CommonError{kind, fmt::format(format, std::forward<Args>(args)...), {}});
}

// A failure whose text stands alone, without a prefix.
template <typename... Args>
Failure fail(fmt::format_string<Args...> format, Args&&... args) {
    return fail(ErrorKind::Other, format, std::forward<Args>(args)...);
}

}  // namespace velka

template <>
struct fmt::formatter<velka::CommonError> {
    static constexpr auto parse(format_parse_context& context) { return context.begin(); }
    static auto format(const velka::CommonError& error, format_context& context) {
        auto out = context.out();
        for (const char c : error.text()) *out++ = c;
        return out;
    }
};
