/*
 * Lays out a fresh copy of the shipped files, lets a test edit files in it, and starts and kills
 * the programs that run from it. The constructor fills the folder and empties Documents; a patch
 * reads a file, merges into it and writes it back through the JSON helpers. Processes are found by
 * the path of their image, so one search serves both the destructor, which passes the whole
 * folder, and `running`, which passes a single file.
 */
#include "tests/rig/installation.hpp"

#include "os/system.hpp"
#include "os/window_info.hpp"

namespace velka::rig {
namespace {

// The last thing that the engine starts before its main loop.
constexpr auto ENGINE_READY = "[启动] ▶ 开始监听";

// MinGW's fs::copy takes any two files that exist for the same one.
void copy_folder(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    for (const auto& entry : fs::directory_iterator(from)) {
        const auto copy = to / entry.path().filename();
        if (entry.is_directory()) {
            copy_folder(entry.path(), copy);
        } else if (!CopyFileW(entry.path().c_str(), copy.c_str(), FALSE)) {
            throw std::runtime_error(os::error_text());
        }
    }
}

// `path` may be a folder or a whole file, since only the start of the native image path is
// compared, case included.
std::vector<os::Process> processes_below(const fs::path& path) {
    std::vector<os::Process> processes;
    for (const auto& entry : os::running_processes()) {
        if (!os::process_image_path(entry.id).native().starts_with(path.native())) continue;
        // A process may end between the listing and this call; one that cannot be opened or no
        // longer runs is left out.
        os::Process process{os::Handle(OpenProcess(PROCESS_ALL_ACCESS, FALSE, entry.id)), entry.id};
        if (process.handle && process.running()) processes.push_back(std::move(process));
    }
    return processes;
}

}  // namespace

Installation::Installation() {
    // Wine starts its desktop process with the first program that asks, and lends it that
    // program's pipes for good.
    GetDesktopWindow();
    copy_folder(shipped_file(""), folder());
    fs::remove(folder_ / "WebView2Loader.dll");
    // Documents belongs to the user's profile and not to folder_, so leftovers of an earlier test
    // are cleared here. A folder that cannot be listed counts as empty.
    for (const auto& entry : list_folder(documents()).value_or(std::vector<fs::path>())) {
        fs::remove_all(entry);
    }
}

Installation::~Installation() {
    // folder_ is destroyed only after this body, and Windows does not delete the image of a
    // running program.
    for (const auto& process : processes_below(folder())) process.kill();
}

fs::path Installation::documents() {
    return to_path(os::environment_variable("USERPROFILE").value()) / "Documents";
}

void Installation::write(std::string_view name, std::string_view bytes) const {
    fs::create_directories((folder_ / name).parent_path());
    if (const auto written = write_file(folder_ / name, bytes); !written) {
        throw std::runtime_error(fmt::format("{}: {}", name, written.error()));
    }
}

void Installation::write_json(std::string_view name, const Json& value) const {
    write(name, pretty_json(value));
}

void Installation::patch_json(std::string_view name, const Json& patch) const {
    Json value = read_json(name);
    // A null in the patch removes its key. A missing file starts as null, so {"a":1,"b":null} then
    // gives {"a":1}.
    value.merge_patch(patch);
    write_json(name, value);
}

void Installation::add_standin(std::string_view standin, std::string_view name) const {
    write(name, read_file(standin_file(standin)).value());
}

std::string Installation::read(std::string_view name) const {
    return read_file(folder_ / name).value_or("");
}

Json Installation::read_json(std::string_view name) const {
    return parse_json(read(name)).value_or(Json());
}

Program Installation::start_desktop() const {
    Program desktop(folder_ / "velka-desktop.exe");
    // A program that ends early fails here without the full wait, because `prints` also stops when
    // the output ends.
    if (!desktop.prints(ENGINE_READY)) {
        throw std::runtime_error("the engine did not start:\n" + join(desktop.lines(), "\n"));
    }
    return desktop;
}

std::vector<os::Process> Installation::running(std::string_view name) const {
    return processes_below(folder_ / name);
}

}  // namespace velka::rig
