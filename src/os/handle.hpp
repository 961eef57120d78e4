#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/clock.hpp"
#include "base/result.hpp"

namespace velka::os {

template <auto Release>
struct Releaser {
    void operator()(auto* object) const { Release(object); }
};

// Owns a pointer-like Win32 thing: Owned<HICON, DestroyIcon>.
template <typename T, auto Release>
using Owned = std::unique_ptr<std::remove_pointer_t<T>, Releaser<Release>>;

using Handle = Owned<HANDLE, CloseHandle>;

template <typename T>
using GdiObject = Owned<T, DeleteObject>;

// For the calls that fail with INVALID_HANDLE_VALUE rather than null.
inline Handle own_handle(HANDLE handle) {
    return Handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

// The system's message, then the number: "拒绝访问。 (os error 5)".
std::string error_text(DWORD code = GetLastError());
// A failure of the kind Io from the thread's last error.
Failure fail_last_error(DWORD code = GetLastError());

// A wait's time-out argument: never negative and never INFINITE.
DWORD to_timeout(Clock::duration wait);
bool is_signalled(HANDLE handle, Clock::duration wait = {});

}  // namespace velka::os
