#include "config/documents_backup.hpp"

#include <windows.h>

#include <algorithm>
#include <array>

#include "base/files.hpp"
#include "base/json.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "config/config_dir.hpp"
#include "config/default_files.hpp"
#include "os/door.hpp"
#include "os/system.hpp"

namespace velka::config {
namespace {

constexpr std::array BACKUP_FILES = {COORDINATES_FILE, SETTINGS_FILE, RADIAL_MENU_FILE,
                                     KEY_PRESETS_FILE};
constexpr std::array BACKUP_FOLDERS = {ACTIONS_FOLDER, PROFILES_FOLDER};

// A live file of this size is the operator's own, and is never replaced from the mirror.
constexpr std::uintmax_t SMALLEST_KEPT_FILE = 100;

constexpr auto MIRROR_FOLDER = L"Velka助手配置";

using FileCopier = bool (*)(const os::Door& from, const os::Door& to, const fs::path& name);

std::optional<fs::path> documents_folder() {
    const auto registered = os::registry_text(
        HKEY_CURRENT_USER, R"(Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders)",
        "Personal");
    if (registered) {
        auto folder = to_path(os::expand_environment(*registered));
        if (is_folder(folder)) return folder;
    }
    if (const auto profile = os::environment_variable("USERPROFILE")) {
        auto folder = to_path(*profile) / "Documents";
        if (is_folder(folder)) return folder;
    }
    return std::nullopt;
}

// The mirror, below Documents as the operator's registry names it. Any program of the operator's
// may write there, so the mirror itself is a step that may not be a link; and what is written or
// read there is only what the operator could write or read without elevation: the registry may
// name another user's Documents.
Result<os::Door> open_mirror(bool create) {
    const auto documents = documents_folder();
    if (!documents) return fail(std::make_error_code(std::errc::no_such_file_or_directory));
    const auto top = os::Door::open_operators(*documents);
    if (!top) return fail(top.error());
    return create ? top->make(MIRROR_FOLDER) : top->enter(MIRROR_FOLDER);
}

bool write_unless_equal(const os::Door& folder, const fs::path& name, std::string_view bytes) {
    const auto present = folder.read(name);
    return (present && *present == bytes) || folder.write(name, bytes);
}

// What is copied from one folder into the other: a link, or a file that has another name too, is
// refused with a line.
Result<std::string> read_to_restore(const os::Door& folder, const fs::path& name) {
    auto bytes = folder.read_unlinked(name);
    if (!bytes && (os::is_refused_link(bytes.error()) || os::is_refused_top(bytes.error()))) {
        print_error("[docs] ⚠️ {}，未恢复", bytes.error());
    }
    return bytes;
}

Result<std::string> read_to_back_up(const os::Door& folder, const fs::path& name) {
    auto bytes = folder.read_unlinked(name);
    if (!bytes && os::is_refused_link(bytes.error())) {
        log_line("[启动] ⚠️ {}，未备份到文档目录", bytes.error());
    }
    return bytes;
}

bool copy_as_it_is(const os::Door& from, const os::Door& to, const fs::path& name) {
    const auto bytes = read_to_restore(from, name);
    return bytes && write_unless_equal(to, name, *bytes);
}

bool copy_unless_damaged(const os::Door& from, const os::Door& to, const fs::path& name) {
    const auto bytes = read_to_back_up(from, name);
    if (!bytes || (name.extension() == ".json" && !parse_json(*bytes))) return false;
    return write_unless_equal(to, name, *bytes);
}

// Merges into the target and goes on after a failure; true when there was none.
bool copy_dir_recursive(const os::Door& from, const os::Door& to, FileCopier copy_one) {
    const auto entries = from.entries();
    if (!entries) return false;
    bool complete = true;
    for (const auto& entry : *entries) {
        const fs::path name = entry.name;
        if (!entry.folder) {
            // A save that is under way.
            if (name.extension() != ".tmp") complete &= copy_one(from, to, name);
            continue;
        }
        const auto inner = from.enter(name);
        // What a link leads to belongs elsewhere, and may not even be there.
        if (!inner && os::is_refused_link(inner.error())) continue;
        const auto target = to.make(name);
        if (!inner || !target) {
            if (!target) print_error("[docs] ⚠️ {}", target.error());
            complete = false;
            continue;
        }
        complete &= copy_dir_recursive(*inner, *target, copy_one);
    }
    return complete;
}

// What is left of a damaged file stays under a name ending in ".bad".
bool make_way_for_restore(const os::Door& config, const fs::path& name) {
    const auto bytes = read_to_restore(config, name);
    if (!bytes) return bytes.error().is_not_found();
    if (bytes->size() >= SMALLEST_KEPT_FILE) return false;
    return trim(*bytes).empty() || parse_json(*bytes) ||
           config.write(unused_bad_path(config / name).filename(), *bytes);
}

bool restore_file(const os::Door& mirror, const os::Door& config, const fs::path& name) {
    const auto bytes = read_to_restore(mirror, name);
    if (!bytes || bytes->empty()) return false;
    // A mirror that is as damaged as the live file has nothing to give.
    if (config.read(name).value_or("") == *bytes && !parse_json(*bytes)) return false;
    return make_way_for_restore(config, name) && write_unless_equal(config, name, *bytes);
}

// The folders hold saved actions and profiles, and the icons that an operator keeps beside them;
// anything else in the mirror has no business in the program's folder, and is passed over.
bool copy_configuration_file(const os::Door& from, const os::Door& to, const fs::path& name) {
    constexpr std::array KINDS = {".json", ".png", ".ico", ".jpg", ".jpeg", ".bmp", ".gif", ".svg"};
    const auto extension = path_text(name.extension());
    if (std::ranges::any_of(KINDS,
                            [&](auto kind) { return equals_ignore_case(extension, kind); })) {
        return copy_as_it_is(from, to, name);
    }
    print_error("[docs] ⚠️ 文档目录中的 {} 不是配置文件，未恢复", path_text(from / name));
    return true;
}

bool restore_folder(const os::Door& mirror, const os::Door& config, const fs::path& name) {
    const auto copy = mirror.enter(name);
    if (!copy) {
        if (os::is_refused_link(copy.error())) print_error("[docs] ⚠️ {}，未恢复", copy.error());
        return false;
    }
    const auto live = config.enter(name);
    if (!live) {
        if (!live.error().is_not_found()) {
            print_error("[docs] ⚠️ {}，未恢复", live.error());
            return false;
        }
    } else if (const auto entries = live->entries(); !entries || !entries->empty()) {
        return false;
    }
    const auto target = live ? Result<os::Door>(live->enter({})) : config.make(name);
    if (!target) {
        print_error("[docs] ⚠️ {}，未恢复", target.error());
        return false;
    }
    return copy_dir_recursive(*copy, *target, copy_configuration_file);
}

// A damaged radial menu file has just been replaced by the default, which is no reason to give up
// the layout in the mirror.
bool would_reset_radial_menu(const os::Door& config, const os::Door& mirror, const fs::path& name) {
    if (name != RADIAL_MENU_FILE) return false;
    const Json defaults = default_radial_menu_config();
    const auto parsed = [](const Result<std::string>& text) {
        return text ? parse_json(*text) : Result<Json>(fail(text.error()));
    };
    return parsed(config.read(name)).value_or(Json()) == defaults &&
           parsed(mirror.read(name)).value_or(defaults) != defaults;
}

}  // namespace

std::optional<fs::path> documents_backup_dir() {
    const auto documents = documents_folder();
    if (!documents) return std::nullopt;
    return *documents / MIRROR_FOLDER;
}

int migrate_config_from_documents(const fs::path& config_dir) {
    const auto mirror = open_mirror(false);
    if (!mirror) {
        if (os::is_refused_link(mirror.error()) || os::is_refused_top(mirror.error())) {
            print_error("[docs] ⚠️ {}，不从文档目录恢复", mirror.error());
        }
        return 0;
    }
    const auto config = os::Door::open_creating(config_dir);
    if (!config) return 0;
    int restored = 0;
    for (const auto* name : BACKUP_FILES) {
        if (!restore_file(*mirror, *config, name)) continue;
        print_error("[docs] 已从文档迁移: {}", to_utf8(name));
        ++restored;
    }
    for (const auto* name : BACKUP_FOLDERS) {
        if (!restore_folder(*mirror, *config, name)) continue;
        print_error("[docs] 已从文档迁移目录: {}", to_utf8(name));
        ++restored;
    }
    return restored;
}

void backup_config_to_documents(const fs::path& config_dir) {
    const auto config = os::Door::open(config_dir);
    if (!config) return;
    const auto mirror = open_mirror(true);
    if (!mirror) {
        if (os::is_refused_link(mirror.error()) || os::is_refused_top(mirror.error())) {
            log_line("[启动] ⚠️ {}，未备份到文档目录", mirror.error());
        }
        return;
    }
    int copied = 0;
    for (const auto* name : BACKUP_FILES) {
        if (!would_reset_radial_menu(*config, *mirror, name) &&
            copy_unless_damaged(*config, *mirror, name)) {
            ++copied;
        }
    }
    for (const auto* name : BACKUP_FOLDERS) {
        const auto live = config->enter(name);
        const auto copy = live ? mirror->make(name) : fail(live.error());
        if (copy && copy_dir_recursive(*live, *copy, copy_unless_damaged)) ++copied;
    }
    if (copied > 0) log_line("[启动] 配置已备份到文档目录（{} 项）", copied);
}

}  // namespace velka::config
