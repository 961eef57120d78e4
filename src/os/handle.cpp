#include "os/handle.hpp"

#include <algorithm>
#include <array>

#include "base/text.hpp"

namespace velka::os {

std::string error_text(DWORD code) {
    std::array<wchar_t, 512> message;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, message.data(), message.size(), nullptr);
    const auto text = to_utf8(std::wstring_view(message.data(), length));
    return std::string(trim(fmt::format("{} (os error {})", trim(text), code)));
}

Failure fail_last_error(DWORD code) {
    return fail(CommonError{ErrorKind::Io, error_text(code),
                            std::error_code(static_cast<int>(code), std::system_category())});
}

DWORD to_timeout(Clock::duration wait) {
    return std::clamp(std::chrono::ceil<Millis>(wait), 0ms, Millis(INFINITE - 1)).count();
}

bool is_signalled(HANDLE handle, Clock::duration wait) {
    return WaitForSingleObject(handle, to_timeout(wait)) == WAIT_OBJECT_0;
}

}  // namespace velka::os
