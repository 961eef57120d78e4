#include "os/library.hpp"

namespace velka::os {

Result<Library> Library::load(const std::filesystem::path& path) {
    DWORD previous_mode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS, &previous_mode);
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, 0);
    const DWORD error = GetLastError();
    SetThreadErrorMode(previous_mode, nullptr);
    if (module == nullptr) return fail(ErrorKind::DllLoad, "{}", error_text(error));
    return Library(module);
}

}  // namespace velka::os
