#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

#include "base/files.hpp"
#include "base/text.hpp"
#include "os/folders.hpp"
#include "os/handle.hpp"

namespace velka::os {

// Wine makes no link itself, nor removes one, and keeps no permissions of its own: for those, a
// test has the system below it do the work.
using UnixName = char*(CDECL*)(const wchar_t*);

inline UnixName wine_unix_name() {
    return reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
}

inline bool is_wine() {
    return wine_unix_name() != nullptr;
}

inline std::string unix_path(const std::filesystem::path& path) {
    char* name = wine_unix_name()(std::filesystem::absolute(path).c_str());
    std::string text = name == nullptr ? "" : name;
    HeapFree(GetProcessHeap(), 0, name);
    return text;
}

// Starts a program of the system below Wine, which gives no handle to wait on: the caller waits
// for what it does.
inline bool start_unix_program(const wchar_t* program, const std::string& command_line) {
    auto command = to_wide(command_line);
    STARTUPINFOW startup{.cb = sizeof(startup)};
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(program, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started)) {
        return false;
    }
    // Wine gives no process for it, and leaves in hThread a value that is no thread's but may be
    // the number of another handle of ours: closing it took the test's standard output now and
    // then, and with it every line after.
    if (started.hProcess != nullptr) {
        const Handle process(started.hProcess);
        const Handle thread(started.hThread);
    }
    return true;
}

// Sets the Unix mode of a file or folder, whose permissions Wine gives from it ("-R" and symbolic
// modes as chmod takes them); the caller waits for the change to show.
inline bool change_mode(std::string_view mode, const std::filesystem::path& path) {
    return start_unix_program(L"Z:\\bin\\chmod",
                              fmt::format("chmod {} \"{}\"", mode, unix_path(path)));
}

// Gives a file or folder, with what it holds, to another Unix user, or back to whoever owns
// `reference`. Wine names the owner by it, grants the owner the rights to change the permissions
// whatever the mode, and the operator, who is then another, those of the mode for others. The
// caller waits for the change to show.
inline bool give_away(const std::filesystem::path& path) {
    return start_unix_program(L"Z:\\bin\\chown",
                              fmt::format("chown -R 65534:65534 \"{}\"", unix_path(path)));
}
inline bool take_back(const std::filesystem::path& path, const std::filesystem::path& reference,
                      bool with_what_it_holds = true) {
    return start_unix_program(
        L"Z:\\bin\\chown",
        fmt::format("chown {}--reference=\"{}\" \"{}\"", with_what_it_holds ? "-R " : "",
                    unix_path(reference), unix_path(path)));
}

// The short (8.3) name that Windows gives a path; Wine makes one up for every long name.
inline std::filesystem::path short_name(const std::filesystem::path& path) {
    std::wstring name(MAX_PATH * 4, L'\0');
    name.resize(GetShortPathNameW(path.c_str(), name.data(), static_cast<DWORD>(name.size())));
    return name;
}

// A second name for a file (a hard link), as another program of the operator's could give one to a
// file that it may not even read. It goes with the folder that holds it.
inline bool make_hard_link(const std::filesystem::path& link, const std::filesystem::path& target) {
    if (!is_wine()) return CreateHardLinkW(link.c_str(), target.c_str(), nullptr) != FALSE;
    if (!start_unix_program(L"Z:\\bin\\ln", fmt::format("ln -T \"{}\" \"{}\"", unix_path(target),
                                                        unix_path(link)))) {
        return false;
    }
    for (int look = 0; look < 200; ++look) {
        if (path_exists(link)) return true;
        Sleep(50);
    }
    return false;
}

// A symbolic link, as another program of the operator's could put one, taken away again at the
// end.
class TestLink {
public:
    TestLink(std::filesystem::path link, const std::filesystem::path& target)
        : link_(std::move(link)) {
        if (!is_wine()) {
            made_ = CreateSymbolicLinkW(link_.c_str(), target.c_str(),
                                        (is_folder(target) ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) |
                                            SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
            return;
        }
        made_ = start_unix_program(
                    L"Z:\\bin\\ln",
                    fmt::format("ln -s -T \"{}\" \"{}\"", unix_path(target), unix_path(link_))) &&
                settles(true);
    }
    TestLink(const TestLink&) = delete;
    TestLink& operator=(const TestLink&) = delete;
    ~TestLink() {
        if (!is_wine()) {
            if (!RemoveDirectoryW(link_.c_str())) DeleteFileW(link_.c_str());
            return;
        }
        if (start_unix_program(L"Z:\\bin\\rm", fmt::format("rm -f \"{}\"", unix_path(link_)))) {
            std::ignore = settles(false);
        }
    }

    [[nodiscard]] bool made() const { return made_; }

private:
    // Whether the link comes or goes within 10 s.
    [[nodiscard]] bool settles(bool present) const {
        for (int look = 0; look < 200; ++look) {
            WIN32_FIND_DATAW entry{};
            const auto found = own_handle(FindFirstFileW(link_.c_str(), &entry));
            if (static_cast<bool>(found) == present) return true;
            Sleep(50);
        }
        return false;
    }

    std::filesystem::path link_;
    bool made_ = false;
};

// A folder that only an administrator may change while this lives: Wine gives a folder the
// permissions of its mode, and mode 555 leaves the operator only reading it.
class LockedFolder {
public:
    explicit LockedFolder(std::filesystem::path folder) : folder_(std::move(folder)) {
        locked_ = set_mode("555") && settles(false);
    }
    LockedFolder(const LockedFolder&) = delete;
    LockedFolder& operator=(const LockedFolder&) = delete;
    ~LockedFolder() {
        if (set_mode("755")) std::ignore = settles(true);
    }

    [[nodiscard]] bool locked() const { return locked_; }

private:
    [[nodiscard]] bool set_mode(std::string_view mode) const { return change_mode(mode, folder_); }
    // Whether the change shows within 10 s.
    [[nodiscard]] bool settles(bool writable) const {
        for (int look = 0; look < 200; ++look) {
            if (operator_may_write(folder_) == writable) return true;
            Sleep(50);
        }
        return false;
    }

    std::filesystem::path folder_;
    bool locked_ = false;
};

}  // namespace velka::os
