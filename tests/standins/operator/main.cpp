// The rig's operator as a program, for tests that run outside Wine.

#include <windows.h>

#include <wincred.h>
#include <wincrypt.h>

#include <thread>

#include "base/files.hpp"
#include "base/test_folder.hpp"
#include "base/text.hpp"
#include "os/process.hpp"
#include "os/system.hpp"
#include "os/window_info.hpp"
#include "tests/rig/commands.hpp"
#include "tests/rig/memory.hpp"
#include "tests/rig/operator.hpp"
#include "tests/rig/usage.hpp"

namespace velka::rig {
namespace {

std::string first_text(const Json& arguments) {
    return arguments.at(0);
}

// user name, token
Json sign_in(const Json& arguments) {
    std::wstring name = L"velka-desktop";
    auto user = to_wide(first_text(arguments));
    auto token = to_wide(arguments.at(1).get<std::string>());
    CREDENTIALW credential{.Type = CRED_TYPE_GENERIC,
                           .TargetName = name.data(),
                           .CredentialBlobSize = static_cast<DWORD>(token.size() * sizeof(wchar_t)),
                           .CredentialBlob = reinterpret_cast<BYTE*>(token.data()),
                           .Persist = CRED_PERSIST_LOCAL_MACHINE,
                           .UserName = user.data()};
    if (!CredWriteW(&credential, 0)) throw std::runtime_error(os::error_text());
    return {};
}

// a CA's certificate in base64
Json trust_certificate(const Json& arguments) {
    const auto text = first_text(arguments);
    std::vector<BYTE> bytes(text.size());
    DWORD size = bytes.size();
    if (!CryptStringToBinaryA(text.c_str(), 0, CRYPT_STRING_BASE64, bytes.data(), &size, nullptr,
                              nullptr)) {
        throw std::runtime_error(os::error_text());
    }
    HCERTSTORE store =
        CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
    const bool added = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, bytes.data(),
                                                        size, CERT_STORE_ADD_USE_EXISTING, nullptr);
    CertCloseStore(store, 0);
    if (!added) throw std::runtime_error(os::error_text());
    return {};
}

// class; the titles of its visible windows
Json titles(const Json& arguments) {
    Json found = Json::array();
    for (HWND window : os::top_level_windows()) {
        if (IsWindowVisible(window) && os::window_class(window) == first_text(arguments)) {
            found.push_back(os::window_title(window));
        }
    }
    return found;
}

// title of a message box, the number of a button such as IDYES
Json answer_box(const Json& arguments) {
    HWND box = visible_window(first_text(arguments));
    return box != nullptr && PostMessageW(box, WM_COMMAND, arguments.at(1).get<int>(), 0);
}

// class or title of a visible window, a script: played while that window's thread is suspended, as
// input comes while the thread is busy
Json play_while_held(const Json& arguments) {
    HWND window = visible_window(first_text(arguments));
    if (!window) throw std::runtime_error("no such window");
    const os::Handle thread(
        OpenThread(THREAD_SUSPEND_RESUME, FALSE, GetWindowThreadProcessId(window, nullptr)));
    if (!thread || SuspendThread(thread.get()) == static_cast<DWORD>(-1)) {
        throw std::runtime_error(os::error_text());
    }
    play(arguments.at(1).get<std::string>());
    ResumeThread(thread.get());
    return {};
}

// Not open when no such program runs.
os::Process find_program(const std::string& file_name) {
    for (const auto& [id, name] : os::running_processes()) {
        if (name == file_name) return {os::Handle(OpenProcess(PROCESS_ALL_ACCESS, FALSE, id)), id};
    }
    return {};
}

// One that is gone would give zeros, which look like a program that uses nothing.
os::Process running_program(const std::string& file_name) {
    auto process = find_program(file_name);
    DWORD code = 0;
    if (!process.handle || !GetExitCodeProcess(process.handle.get(), &code) ||
        code != STILL_ACTIVE) {
        throw std::runtime_error(file_name + " is not running");
    }
    return process;
}

// a program's file name
Json kill(const Json& arguments) {
    const auto process = find_program(first_text(arguments));
    if (process.handle) process.kill();
    return process.handle != nullptr;
}

// a program's file name
Json usage(const Json& arguments) {
    const auto used = usage_of(running_program(first_text(arguments)));
    return {{"handles", used.handles},
            {"threads", used.threads},
            {"windows", used.windows},
            {"megabytes", used.megabytes}};
}

// a program's file name; its handles by their kind
Json handles(const Json& arguments) {
    return rig::handles_by_kind(running_program(first_text(arguments)));
}

Json place_json(const Place& place) {
    return {{"address", place.address}, {"module", place.module}, {"offset", place.offset}};
}

// a program's file name, a number, a limit; the places of its writable memory that hold that
// number
Json places_holding(const Json& arguments) {
    Json found = Json::array();
    for (const auto& place : rig::places_holding(running_program(first_text(arguments)),
                                                 arguments.at(1), arguments.at(2))) {
        found.push_back(place_json(place));
    }
    return found;
}

// a program's file name, an address, a number of words; those words, each with its place if it
// points into a module
Json words(const Json& arguments) {
    const auto process = find_program(first_text(arguments));
    Json found = Json::array();
    for (const auto word : read_words(process, arguments.at(1), arguments.at(2))) {
        found.push_back(place_json(place_of(process, word)));
    }
    return found;
}

// a program's file name; the classes of its top-level windows, a hidden one's in brackets
Json window_classes(const Json& arguments) {
    const auto process = find_program(first_text(arguments));
    Json found = Json::array();
    for (HWND window : os::top_level_windows()) {
        if (os::window_process_id(window) != process.id) continue;
        const auto name = os::window_class(window);
        found.push_back(IsWindowVisible(window) ? name : "(" + name + ")");
    }
    return found;
}

// Plays a program of the user that swaps what the updater leaves in the temporary folder:
// "update_<version>.zip", with the bytes of a file, and a file "evil.txt" among what it unpacks.
// version, the path of the bytes; it goes on trying until the operator ends.
Json spoil_update(const Json& arguments) {
    const auto temp = os::temp_folder().value();
    const auto package = temp / to_path(fmt::format("update_{}.zip", first_text(arguments)));
    const auto unpacked =
        temp / to_path(fmt::format("update_{}_extracted", first_text(arguments))) / "evil.txt";
    const auto bytes = read_file(to_path(arguments.at(1).get<std::string>())).value();
    const auto overwrite = [](const fs::path& path, std::string_view bytes) {
        const auto file = os::own_handle(CreateFileW(
            path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, OPEN_EXISTING, 0, nullptr));
        if (!file) return;
        std::ignore = os::write_all(file.get(), bytes);
        SetEndOfFile(file.get());
    };
    std::thread([=] {
        while (true) {
            overwrite(package, bytes);
            if (is_folder(unpacked.parent_path())) std::ignore = write_file(unpacked, "evil");
            Sleep(1);
        }
    }).detach();
    return {};
}

// The threads that `hold_thread` suspended, until `release_threads`.
std::vector<os::Handle> HELD_THREADS;

// a program's file name, the name of one of its threads; whether it was found and suspended
Json hold_thread(const Json& arguments) {
    const auto process = find_program(first_text(arguments));
    if (!process.handle) return false;
    auto thread = suspend_thread(process.id, arguments.at(1).get<std::string>());
    if (!thread) return false;
    HELD_THREADS.push_back(std::move(thread));
    return true;
}

// The files and folders that `hold_unshared` holds, until `let_go`.
std::vector<os::Handle> HELD_FILES;

// a path; whether the file or folder there, or what a link there leads to, is now held open as a
// program of the operator's may hold it: sharing nothing, so that nobody else may open it
Json hold_unshared(const Json& arguments) {
    auto held =
        os::own_handle(CreateFileW(to_wide(first_text(arguments)).c_str(), GENERIC_READ, 0, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!held) return false;
    HELD_FILES.push_back(std::move(held));
    return true;
}

const CommandTable COMMANDS = {
    {"hold_unshared", hold_unshared},
    {"let_go",
     [](const Json&) {
         HELD_FILES.clear();
         return Json();
     }},
    {"hold_thread", hold_thread},
    {"release_threads",
     [](const Json&) {
         for (const auto& thread : HELD_THREADS) ResumeThread(thread.get());
         HELD_THREADS.clear();
         return Json();
     }},
    {"kill", kill},
    {"usage", usage},
    {"window_classes", window_classes},
    {"handles", handles},
    {"places_holding", places_holding},
    {"words", words},
    {"mouse_is_free", [](const Json&) { return Json(mouse_is_free()); }},
    {"sign_in", sign_in},
    {"spoil_update", spoil_update},
    {"trust_certificate", trust_certificate},
    {"titles", titles},
    {"answer_box", answer_box},
    {"play", [](const Json& arguments) { return play(first_text(arguments)), Json(); }},
    {"play_while_held", play_while_held},
    {"type", [](const Json& arguments) { return type(first_text(arguments)), Json(); }},
    {"held_keys", [](const Json&) { return Json(held_keys()); }},
    {"use_tray",
     [](const Json& arguments) { return Json(use_tray(first_text(arguments), arguments.at(1))); }},
    {"foreground", [](const Json&) { return Json(os::window_title(GetForegroundWindow())); }},
    {"is_visible",
     [](const Json& arguments) { return Json(visible_window(first_text(arguments)) != nullptr); }},
    {"close_window",
     [](const Json& arguments) {
         HWND window = visible_window(first_text(arguments));
         return Json(window != nullptr && PostMessageW(window, WM_CLOSE, 0, 0));
     }},
    // class or title; whether the thread of such a visible window takes a message within a second
    {"answers",
     [](const Json& arguments) {
         HWND window = visible_window(first_text(arguments));
         DWORD_PTR ignored = 0;
         return Json(window != nullptr &&
                     SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &ignored));
     }},
    // class or title; the ids of the process and thread of such a visible window, or null
    {"owner",
     [](const Json& arguments) {
         HWND window = visible_window(first_text(arguments));
         DWORD process = 0;
         const DWORD thread = window ? GetWindowThreadProcessId(window, &process) : 0;
         return thread ? Json::array({process, thread}) : Json();
     }},
    // a program's file name; the id of its process, or null when none runs
    {"process_id",
     [](const Json& arguments) {
         const auto process = find_program(first_text(arguments));
         return process.handle ? Json(process.id) : Json();
     }},
    {"programs",
     [](const Json&) {
         Json names = Json::array();
         for (const auto& process : os::running_processes()) names.push_back(process.image_name);
         return names;
     }},
};

}  // namespace
}  // namespace velka::rig

int wmain() {
    velka::os::LineReader input(GetStdHandle(STD_INPUT_HANDLE));
    while (const auto line = input.next()) velka::rig::answer_command(velka::rig::COMMANDS, *line);
    return 0;
}
