#pragma once

#include <filesystem>
#include <tuple>

#include "os/handle.hpp"
#include "os/held_file.hpp"

namespace velka::os {

// A loaded DLL. Its functions may be called only while this lives.
class Library {
public:
    // By its full path. What it needs in turn comes from its own folder and the system folder.
    // Fails with the kind DllLoad, and never shows a dialog.
    static Result<Library> load(const std::filesystem::path& path);
    // The very file that is held, and nothing that took its place on the way.
    static Result<Library> load(const HeldFile& file);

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

    Owned<HMODULE, FreeLibrary> module_;
};

}  // namespace velka::os
