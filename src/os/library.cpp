#include "os/library.hpp"

namespace velka::os {

Result<Library> Library::load(const std::filesystem::path& path) {
    DWORD previous_mode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS, &previous_mode);
    // Its own dependencies only from beside it and from the system, never from the working folder
    // or PATH. The path must be absolute.
    HMODULE module = LoadLibraryExW(
        path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    const DWORD error = GetLastError();
    SetThreadErrorMode(previous_mode, nullptr);
    if (module == nullptr) return fail(ErrorKind::DllLoad, "{}", error_text(error));
    return Library(module);
}

}  // namespace velka::os
