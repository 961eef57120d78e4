#pragma once

#include <string>

#include "os/library.hpp"
#include "tests/rig/program.hpp"

namespace velka::rig {

// A shipped DLL, loaded as its users load it.
inline os::Library load_shipped(std::string_view name) {
    return os::Library::load(os::HeldFile::open(shipped_file(name)).value()).value();
}

// All names that a loaded DLL exports, in byte order and separated by blanks.
inline std::string exported_names(const wchar_t* dll) {
    const auto* const base = reinterpret_cast<const char*>(GetModuleHandleW(dll));
    const auto* const headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(
        base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const auto* const exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(
        base + headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT].VirtualAddress);
    const auto* const offsets = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    std::string names;
    for (DWORD index = 0; index < exports->NumberOfNames; ++index) {
        names.append(index == 0 ? "" : " ").append(base + offsets[index]);
    }
    return names;
}

}  // namespace velka::rig

// The export `name` of the os::Library called `dll`, typed by its declaration.
#define DLL(name) dll.find<decltype(&::name)>(#name)
