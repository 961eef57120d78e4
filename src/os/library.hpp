#pragma once

#include <filesystem>
#include <tuple>

#include "os/handle.hpp"
#include "os/held_file.hpp"

namespace velka::os {

// A loaded DLL. Its functions may be called only while this lives.
class Library {
public:
    // The very file that is held, and nothing that took its place on the way: one of the program's
    // own passes program_file first. What it needs in turn comes from its own folder and the
    // system folder. Fails with the kind DllLoad, and never shows a dialog.
    static Result<Library> load(const HeldFile& file);
    // One of Windows' own, from the system folder.
    static Result<Library> load_system(std::string_view file_name);

    // Null when the DLL has no such export.
    template <typename FunctionPointer>
    [[nodiscard]] FunctionPointer find(const char* name) const {
        return reinterpret_cast<FunctionPointer>(
            reinterpret_cast<void*>(GetProcAddress(module_.get(), name)));
    }

    // Gives up freeing the DLL, for when its code may still be running.
    void keep_loaded() { std::ignore = module_.release(); }

private:
    explicit Library(HMODULE module) : module_(module) {}
    static Result<Library> load(const std::filesystem::path& path);

    Owned<HMODULE, FreeLibrary> module_;
};

}  // namespace velka::os
