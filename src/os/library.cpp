#include "os/library.hpp"

#include "base/text.hpp"
#include "os/folders.hpp"
#include "os/system.hpp"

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

Result<Library> Library::load_system(std::string_view file_name) {
    return load(system_program(file_name));
}

Result<Library> Library::load(const HeldFile& file) {
    auto library = load(file.path());
    if (!library) return library;
    const auto loaded = final_path(module_path(library->module_.get()));
    if (!loaded || name_key(*loaded) != name_key(file.path())) {
        return fail(ErrorKind::DllLoad, "加载的不是检查过的 {}", path_text(file.path()));
    }
    return library;
}

}  // namespace velka::os
