#include "os/system.hpp"

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <memory>
#include <vector>

#include "base/log.hpp"
#include "base/text.hpp"
#include "base/thread.hpp"
#include "os/door.hpp"
#include "os/folders.hpp"
#include "os/handle.hpp"
#include "os/held_file.hpp"

namespace velka::os {
namespace {

// The longest path, and the longest environment variable.
constexpr DWORD LONGEST_TEXT = 32768;

// `fill(buffer, size)` answers the length that it wrote.
std::wstring ask_for_text(auto fill) {
    std::wstring buffer(LONGEST_TEXT, L'\0');
    return buffer.substr(0, fill(buffer.data(), LONGEST_TEXT));
}

}  // namespace

std::optional<std::string> environment_variable(std::string_view name) {
    const auto wide_name = to_wide(name);
    if (GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0) == 0) return std::nullopt;
    return to_utf8(ask_for_text([&](wchar_t* buffer, DWORD size) {
        return GetEnvironmentVariableW(wide_name.c_str(), buffer, size);
    }));
}

void remove_environment_variables(std::wstring_view prefix) {
    const std::wstring wanted(prefix);
    std::vector<std::wstring> names;
    const Owned<wchar_t*, FreeEnvironmentStringsW> block(GetEnvironmentStringsW());
    // NAME=VALUE, each ended by a NUL, and an empty one at the end. The names of the working
    // folders of drives begin with '='.
    for (const wchar_t* entry = block.get(); entry != nullptr && *entry != L'\0';
         entry += std::wcslen(entry) + 1) {
        const std::wstring_view text(entry);
        const auto name = text.substr(0, text.find(L'=', 1));
        const std::wstring head(name.substr(0, prefix.size()));
        if (CompareStringOrdinal(head.c_str(), -1, wanted.c_str(), -1, TRUE) == CSTR_EQUAL) {
            names.emplace_back(name);
        }
    }
    for (const auto& name : names) {
        SetEnvironmentVariableW(name.c_str(), nullptr);
        // And from the C library's copy, which getenv reads, as Qt does.
        _wputenv((name + L"=").c_str());
    }
}

std::string expand_environment(std::string_view text) {
    return to_utf8(ask_for_text([&](wchar_t* buffer, DWORD size) {
        const DWORD with_nul = ExpandEnvironmentStringsW(to_wide(text).c_str(), buffer, size);
        return with_nul == 0 || with_nul > size ? 0 : with_nul - 1;
    }));
}

std::filesystem::path module_path(HMODULE module) {
    return ask_for_text(
        [&](wchar_t* buffer, DWORD size) { return GetModuleFileNameW(module, buffer, size); });
}

namespace {

struct RunningProgram {
    std::filesystem::path path;
    std::unique_ptr<HeldFile> file;
};

// Never destroyed: the program's threads may ask while the process ends.
const RunningProgram& running_program() {
    static const RunningProgram* const program = [] {
        // The name that the system keeps of the image that runs, past the links of the path that
        // it was started by, which may have been turned since; the loader's name is that path.
        std::wstring image(LONGEST_TEXT, L'\0');
        DWORD size = LONGEST_TEXT;
        if (QueryFullProcessImageNameW(GetCurrentProcess(), 0, image.data(), &size)) {
            image.resize(size);
        } else {
            image = module_path().wstring();
        }
        auto file = HeldFile::open(image);
        if (!file) {
            // Elevated, whatever it would then load or trust by the name could lie anywhere.
            if (is_elevated()) {
                log_line("[启动] ❌ 无法确定正在运行的程序 {}: {}，以管理员身份运行时不继续",
                         path_text(image), file.error());
                exit_process(1);
            }
            return new RunningProgram{std::move(image), nullptr};
        }
        auto path = file->path();
        return new RunningProgram{std::move(path), std::make_unique<HeldFile>(std::move(*file))};
    }();
    return *program;
}

}  // namespace

std::filesystem::path program_path() {
    return running_program().path;
}

HANDLE program_handle() {
    const auto& file = running_program().file;
    return file ? file->handle() : nullptr;
}

std::filesystem::path program_folder() {
    return program_path().parent_path();
}

void search_dlls_only_in_own_and_system_folders() {
    // Not the loader's folder of the program, which is that of the path that it was started by.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_USER_DIRS | LOAD_LIBRARY_SEARCH_SYSTEM32);
    AddDllDirectory(program_folder().c_str());
    // For what a library loads with a search of its own.
    SetDllDirectoryW(L"");
}

void take_nothing_from_where_it_was_started() {
    search_dlls_only_in_own_and_system_folders();
    SetCurrentDirectoryW(program_folder().c_str());
    if (!is_elevated()) return;
    constexpr std::wstring_view STEERING[] = {
        // The web views' runtime: a browser folder, whose code the loader brings into this
        // process, a data folder, and arguments for the browser, which runs elevated as well.
        L"WEBVIEW2_",
        // Qt, in the ring menu: folders and names of plugins, which it loads, and its files of
        // settings and logging rules.
        L"QT_",
    };
    for (const auto prefix : STEERING) remove_environment_variables(prefix);
}

std::filesystem::path system_program(std::string_view file_name) {
    return std::filesystem::path(ask_for_text(GetSystemDirectoryW)) / to_path(file_name);
}

bool lies_on_local_drive(const std::filesystem::path& path) {
    // "\\host\share", and "\\?\" and "\\.\", which may name either.
    const auto of_the_network = [](const std::wstring& text) {
        const auto separator = [&](std::size_t at) {
            return at < text.size() && (text[at] == L'\\' || text[at] == L'/');
        };
        return separator(0) && separator(1);
    };
    if (of_the_network(path.wstring())) return false;
    std::error_code error;
    const auto absolute = std::filesystem::absolute(path, error);
    if (error || !absolute.has_root_name() || of_the_network(absolute.wstring())) return false;
    const auto root = absolute.root_name().wstring() + L"\\";
    switch (GetDriveTypeW(root.c_str())) {
    case DRIVE_FIXED:
    case DRIVE_REMOVABLE:
    case DRIVE_CDROM:
    case DRIVE_RAMDISK:
        return true;
    default:
        return false;
    }
}

Result<std::filesystem::path> temp_folder() {
    struct Held {
        Result<std::filesystem::path> path;
        std::unique_ptr<HeldTop> folder;
    };
    // Never destroyed: the program's threads may ask while the process ends.
    static const Held* const held = [] {
        std::filesystem::path named =
            ask_for_text([](wchar_t* buffer, DWORD size) { return GetTempPathW(size, buffer); });
        // TMP and TEMP come from the operator's environment.
        auto folder = Door::open_operators(named);
        if (folder) return new Held{named, std::make_unique<HeldTop>(named, *folder)};
        // Unelevated, whatever is done there is done with the operator's rights.
        if (!is_elevated()) return new Held{std::move(named), nullptr};
        constexpr auto PREFIX = "velka-temp";
        std::ignore = remove_private_folders(PREFIX, true);
        const auto own = create_private_folder(PREFIX, true);
        auto opened = own ? Door::open(*own) : fail(own.error());
        if (!opened) {
            log_line("[临时目录] ⚠️ {}，以管理员身份运行时不采用；另建临时目录失败: {}",
                     folder.error().detail, opened.error());
            return new Held{fail(opened.error()), nullptr};
        }
        log_line("[临时目录] ⚠️ {}，以管理员身份运行时不采用，改用 {}", folder.error().detail,
                 path_text(*own));
        return new Held{*own, std::make_unique<HeldTop>(*own, *opened)};
    }();
    return held->path;
}

bool is_elevated() {
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) == FALSE) return false;
    const Handle owned(token);
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    return GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size) &&
           elevation.TokenIsElevated != 0;
}

std::optional<std::string> registry_text(HKEY root, std::string_view key, std::string_view value,
                                         DWORD longest_bytes) {
    std::wstring buffer(longest_bytes / sizeof(wchar_t), L'\0');
    DWORD bytes = longest_bytes;
    if (RegGetValueW(root, to_wide(key).c_str(), to_wide(value).c_str(), RRF_RT_REG_SZ, nullptr,
                     buffer.data(), &bytes) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    buffer.resize(buffer.find(L'\0'));
    return to_utf8(buffer);
}

void exit_process(int code) {
    std::fflush(nullptr);
    hold_let_go_threads();
    // ExitProcess would let DLLs clean up after their threads died holding locks.
    TerminateProcess(GetCurrentProcess(), code);
    std::abort();
}

}  // namespace velka::os
