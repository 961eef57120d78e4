#include "config/config_dir.hpp"

#include <memory>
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

bool is_writable(const os::Door& folder) {
    // A probe that another thread is just deleting cannot be opened.
    static constinit Signal::Mutex mutex;
    const std::lock_guard lock(mutex);

    constexpr auto PROBE = ".velka_write_test";
    const bool written = static_cast<bool>(folder.write(PROBE, "probe"));
    std::ignore = folder.remove(PROBE);
    return written;
}

void write_note(FallbackNote note, const std::string& text) {
    if (note == FallbackNote::Log) {
        log_line("{}", text);
    } else {
        print_error("{}", text);
    }
}

// An empty CONFIG_DIR leaves every name to the working folder.
Result<os::Door> open_nearest(const fs::path& folder) {
    return os::Door::open_operators_nearest(folder.empty() ? fs::path(L".") : folder);
}

// What the program started with, which only the program itself could change since.
std::pair<std::optional<std::string>, std::optional<std::string>> environment() {
    return {os::environment_variable("CONFIG_DIR"), os::environment_variable("APPDATA")};
}

}  // namespace

ConfigDirChoice choose_config_dir(FallbackNote note) {
    // Any program of the operator's may set it; elevated, we write only where the operator could.
    if (auto chosen = folder_from_environment("CONFIG_DIR")) {
        auto folder = open_nearest(*chosen);
        if (folder) return {std::move(*chosen), std::move(folder)};
        // Elevated, every folder that could not be opened and judged, for whatever reason: it
        // would be kept by its name alone, wherever that leads later.
        if (!os::is_elevated()) {
            // Without elevation, where nothing above it can be opened, it is taken as named.
            return {std::move(*chosen), fail(folder.error())};
        }
        write_note(note, fmt::format("[config] ⚠️ CONFIG_DIR 指向的 {}，以管理员身份运行时不采用",
                                     folder.error().detail));
    }

    auto own_folder = os::program_folder();
    if (own_folder.empty()) own_folder = ".";
    auto own = os::Door::open(own_folder);
    if (own && is_writable(*own)) return {std::move(own_folder), std::move(own)};

    const auto app_data = folder_from_environment("APPDATA");
    if (!app_data) return {std::move(own_folder), std::move(own)};
    auto fallback = *app_data / "velka-desktop";
    // %APPDATA% is taken as it is named, and the folder in it is a step of the way.
    const auto top = os::Door::open_operators(*app_data);
    auto made = top ? top->make(fallback.filename()) : fail(top.error());
    // Elevated, a folder that could not be made there is never kept by its name.
    if (!made && (os::is_refused_link(made.error()) || os::is_refused_top(made.error()) ||
                  os::is_elevated())) {
        write_note(note, fmt::format("[config] ⚠️ {}，不采用", made.error().detail));
        return {std::move(own_folder), std::move(own)};
    }
    write_note(note, fmt::format("[config] exe 同级不可写，降级到 {}", path_text(fallback)));
    return {std::move(fallback), std::move(made)};
}

fs::path resolve_config_dir(FallbackNote note) {
    struct Held {
        decltype(environment()) started_with;
        fs::path path;
        std::unique_ptr<os::HeldTop> folder;
    };
    static constinit Signal::Mutex mutex;
    // Never destroyed: the engine's threads may ask while the process ends.
    static auto* held = static_cast<Held*>(nullptr);
    const std::lock_guard lock(mutex);
    if (held == nullptr || held->started_with != environment()) {
        auto started_with = environment();
        auto choice = choose_config_dir(note);
        auto folder =
            choice.folder ? std::make_unique<os::HeldTop>(choice.path, *choice.folder) : nullptr;
        delete held;
        held = new Held{std::move(started_with), std::move(choice.path), std::move(folder)};
    }
    return held->path;
}

}  // namespace velka::config
