#include "config/config_dir.hpp"

#include <mutex>

#include "base/files.hpp"
#include "base/log.hpp"
#include "base/signal.hpp"
#include "base/text.hpp"
#include "os/door.hpp"
#include "os/folders.hpp"
#include "os/system.hpp"

namespace velka::config {
namespace {

// A value that was not valid Unicode no longer names its folder, and counts as not set.
std::optional<fs::path> folder_from_environment(std::string_view name) {
    const auto value = os::environment_variable(name);
    if (!value || contains(*value, "\uFFFD")) return std::nullopt;
    return to_path(*value);
}

bool is_writable(const fs::path& folder) {
    // A probe that another thread is just deleting cannot be opened.
    static constinit Signal::Mutex mutex;
    const std::lock_guard lock(mutex);

    constexpr auto PROBE = ".velka_write_test";
    const auto door = os::Door::open(folder);
    if (!door) return false;
    const bool written = static_cast<bool>(door->write(PROBE, "probe"));
    std::ignore = door->remove(PROBE);
    return written;
}

void write_note(FallbackNote note, const std::string& text) {
    if (note == FallbackNote::Log) {
        log_line("{}", text);
    } else {
        print_error("{}", text);
    }
}

}  // namespace

fs::path resolve_config_dir(FallbackNote note) {
    // Any program of the operator's may set it; elevated, we write only where the operator could.
    if (auto chosen = folder_from_environment("CONFIG_DIR")) {
        if (!os::is_elevated() || os::operator_may_write(*chosen)) return *chosen;
        write_note(
            note,
            fmt::format("[config] ⚠️ CONFIG_DIR 指向的 {} 不提权时不可写，以管理员身份运行时不采用",
                        path_text(*chosen)));
    }

    auto own_folder = os::program_folder();
    if (own_folder.empty()) own_folder = ".";
    if (is_writable(own_folder)) return own_folder;

    const auto app_data = folder_from_environment("APPDATA");
    if (!app_data) return own_folder;
    auto fallback = *app_data / "velka-desktop";
    // %APPDATA% is taken as it is named, and the folder in it is a step of the way.
    const auto top = os::Door::open(*app_data);
    if (const auto made = top ? top->make(fallback.filename()) : fail(top.error());
        !made && os::is_refused_link(made.error())) {
        write_note(note, fmt::format("[config] ⚠️ {}，不采用", made.error().detail));
        return own_folder;
    }
    write_note(note, fmt::format("[config] exe 同级不可写，降级到 {}", path_text(fallback)));
    return fallback;
}

}  // namespace velka::config
