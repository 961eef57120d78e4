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
#include "os/system.hpp"

namespace velka::config {
namespace {

constexpr std::array BACKUP_FILES = {COORDINATES_FILE, SETTINGS_FILE, RADIAL_MENU_FILE,
                                     KEY_PRESETS_FILE};
constexpr std::array BACKUP_FOLDERS = {ACTIONS_FOLDER, PROFILES_FOLDER};

// A live file of this size is the operator's own, and is never replaced from the mirror.
constexpr std::uintmax_t SMALLEST_KEPT_FILE = 100;

using FileCopier = bool (*)(const fs::path& from, const fs::path& to);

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

// Unlike !path_exists, this is false when the system merely refuses to tell.
bool is_missing(const fs::path& path) {
    std::error_code ignored;
    return fs::status(path, ignored).type() == fs::file_type::not_found;
}

// A junction or symbolic link; the placeholders of cloud storage are none.
bool is_link(const fs::path& path) {
    WIN32_FIND_DATAW entry{};
    HANDLE search = FindFirstFileW(path.c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           IsReparseTagNameSurrogate(entry.dwReserved0);
}

bool write_unless_equal(const fs::path& path, std::string_view bytes) {
    const auto present = read_file(path);
    return (present && *present == bytes) || write_file(path, bytes);
}

bool copy_as_it_is(const fs::path& from, const fs::path& to) {
    const auto bytes = read_file(from);
    return bytes && write_unless_equal(to, *bytes);
}

bool copy_unless_damaged(const fs::path& from, const fs::path& to) {
    const auto bytes = read_file(from);
    if (!bytes || (from.extension() == ".json" && !parse_json(*bytes))) return false;
    return write_unless_equal(to, *bytes);
}

// Merges into the target and goes on after a failure; true when there was none.
bool copy_dir_recursive(const fs::path& from, const fs::path& to, FileCopier copy_file) {
    const auto entries = list_folder(from);
    if (!entries || !create_folders(to)) return false;
    bool complete = true;
    for (const auto& entry : *entries) {
        const auto target = to / entry.filename();
        // What a link leads to belongs elsewhere, and may not even be there.
        if (is_link(entry)) continue;
        if (is_folder(entry)) {
            complete &= copy_dir_recursive(entry, target, copy_file);
        } else if (entry.extension() != ".tmp") {  // a save that is under way
            complete &= copy_file(entry, target);
        }
    }
    return complete;
}

// What is left of a damaged file stays under a name ending in ".bad".
bool make_way_for_restore(const fs::path& live) {
    if (is_missing(live)) return true;
    const auto bytes = read_file(live);
    if (!bytes || bytes->size() >= SMALLEST_KEPT_FILE) return false;
    return trim(*bytes).empty() || parse_json(*bytes) || write_file(unused_bad_path(live), *bytes);
}

bool restore_file(const fs::path& copy, const fs::path& live) {
    const auto bytes = read_file(copy);
    if (!bytes || bytes->empty()) return false;
    // A mirror that is as damaged as the live file has nothing to give.
    if (read_file(live).value_or("") == *bytes && !parse_json(*bytes)) return false;
    return make_way_for_restore(live) && create_folders(live.parent_path()) &&
           write_unless_equal(live, *bytes);
}

// The folders hold saved actions and profiles, and the icons that an operator keeps beside them;
// anything else in the mirror has no business in the program's folder, and is passed over.
bool copy_configuration_file(const fs::path& from, const fs::path& to) {
    constexpr std::array KINDS = {".json", ".png", ".ico", ".jpg", ".jpeg", ".bmp", ".gif", ".svg"};
    const auto extension = path_text(from.extension());
    if (std::ranges::any_of(KINDS,
                            [&](auto kind) { return equals_ignore_case(extension, kind); })) {
        return copy_as_it_is(from, to);
    }
    print_error("[docs] ⚠️ 文档目录中的 {} 不是配置文件，未恢复", path_text(from));
    return true;
}

bool restore_folder(const fs::path& copy, const fs::path& live) {
    const auto entries = list_folder(live);
    const bool is_lost = entries ? entries->empty() : is_missing(live);
    return is_lost && copy_dir_recursive(copy, live, copy_configuration_file);
}

// A damaged radial menu file has just been replaced by the default, which is no reason to give up
// the layout in the mirror.
bool would_reset_radial_menu(const fs::path& live, const fs::path& copy) {
    if (live.filename() != RADIAL_MENU_FILE) return false;
    const Json defaults = default_radial_menu_config();
    return read_json_file(live).value_or(Json()) == defaults &&
           read_json_file(copy).value_or(defaults) != defaults;
}

}  // namespace

std::optional<fs::path> documents_backup_dir() {
    const auto documents = documents_folder();
    if (!documents) return std::nullopt;
    return *documents / L"Velka助手配置";
}

int migrate_config_from_documents(const fs::path& config_dir) {
    const auto mirror = documents_backup_dir();
    if (!mirror) return 0;
    int restored = 0;
    for (const auto* name : BACKUP_FILES) {
        if (!restore_file(*mirror / name, config_dir / name)) continue;
        print_error("[docs] 已从文档迁移: {}", to_utf8(name));
        ++restored;
    }
    for (const auto* name : BACKUP_FOLDERS) {
        if (!restore_folder(*mirror / name, config_dir / name)) continue;
        print_error("[docs] 已从文档迁移目录: {}", to_utf8(name));
        ++restored;
    }
    return restored;
}

std::vector<fs::path> restored_from_documents(const fs::path& config_dir) {
    std::vector<fs::path> items;
    for (const auto* name : BACKUP_FILES) items.push_back(config_dir / name);
    for (const auto* name : BACKUP_FOLDERS) items.push_back(config_dir / name);
    return items;
}

void backup_config_to_documents(const fs::path& config_dir) {
    const auto mirror = documents_backup_dir();
    if (!mirror || !create_folders(*mirror)) return;
    int copied = 0;
    for (const auto* name : BACKUP_FILES) {
        const auto live = config_dir / name;
        const auto copy = *mirror / name;
        if (!would_reset_radial_menu(live, copy) && copy_unless_damaged(live, copy)) ++copied;
    }
    for (const auto* name : BACKUP_FOLDERS) {
        if (copy_dir_recursive(config_dir / name, *mirror / name, copy_unless_damaged)) ++copied;
    }
    if (copied > 0) log_line("[启动] 配置已备份到文档目录（{} 项）", copied);
}

}  // namespace velka::config
