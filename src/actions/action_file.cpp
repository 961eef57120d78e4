#include "actions/action_file.hpp"

#include <algorithm>

#include "base/clock.hpp"
#include "base/files.hpp"
#include "base/md5.hpp"
#include "base/signal.hpp"
#include "base/text.hpp"
#include "config/config_dir.hpp"
#include "config/json_record.hpp"
#include "os/door.hpp"

namespace velka::actions {
namespace {

// Marking a file reads it and writes it back, which must not undo a save or a delete in between.
constinit Signal::Mutex WRITER_MUTEX;

Failure fail_with_bad_name(std::string_view name) {
    return fail("动作名称无效: {}", name);
}

std::optional<double> as_number_or_null(const Json& value) {
    return value.is_null() ? 0.0 : config::as_number(value);
}

}  // namespace

std::optional<fs::path> action_path(const fs::path& config_dir, std::string_view name) {
    if (!is_safe_file_name(name)) return std::nullopt;
    return config_dir / config::ACTIONS_FOLDER / (to_path(name) += ".json");
}

Result<std::vector<std::string>> list_action_names(const fs::path& config_dir) {
    const auto folder = config_dir / config::ACTIONS_FOLDER;
    std::vector<std::string> names;
    const auto entries = os::list_in_folder(folder);
    if (!entries)
        return entries.error().is_not_found() ? Result<std::vector<std::string>>(names)
                                              : fail(entries.error());
    for (const auto& entry : *entries) {
        if (entry.extension() == ".json") names.push_back(path_text(entry.stem()));
    }
    std::ranges::sort(names);
    return names;
}

Result<ActionFile> parse_action_file(std::string_view text) {
    const auto record = config::parse_record(text, {"name", "actions", "created_time", "username",
                                                    "action_id", "synced", "last_sync_attempt"});
    if (!record) return fail(record.error());

    ActionFile action;
    double last_sync_attempt = 0;  // only checked
    config::RecordReader reader(*record);
    reader.read("name", action.name, config::as_text);
    reader.read("actions", action.steps, config::as_array);
    reader.read("created_time", action.created_time, config::as_number);
    reader.read("username", action.username, config::as_text);
    reader.read("action_id", action.action_id, config::as_text);
    reader.read("synced", action.synced, config::as_bool);
    reader.read("last_sync_attempt", last_sync_attempt, as_number_or_null);
    reader.require("name");
    reader.require("actions");
    return reader.finish(std::move(action));
}

Result<ActionFile> load_action_file(const fs::path& config_dir, std::string_view name) {
    const auto path = action_path(config_dir, name);
    auto text = path ? config::read_text_file(*path) : std::string();
    if (!text && text.error().is_not_found()) text = std::string();
    if (!text) return fail(ErrorKind::Config, "{}", text.error());
    if (trim(*text).empty()) return fail("动作不存在: {}", name);

    auto action = parse_action_file(*text);
    if (!action) {
        return fail(ErrorKind::Config, "{}", config::fail_to_parse(*path, action.error()).value());
    }
    return action;
}

std::string make_md5_id(std::string_view user_name, std::string_view action_name, double seconds) {
    return md5_hex(fmt::format("{}_{}_{}", user_name, action_name, number_text(seconds)));
}

ActionFile new_action_file(std::string name, Json steps, std::string user_name) {
    const double now = static_cast<double>(unix_time_ms()) / 1000;
    ActionFile action;
    action.action_id = make_md5_id(user_name, name, now);
    action.name = std::move(name);
    action.steps = std::move(steps);
    action.created_time = now;
    action.username = std::move(user_name);
    return action;
}

Result<> save_action_file(const fs::path& config_dir, const ActionFile& action,
                          const std::optional<Json>& hotkey) {
    const auto path = action_path(config_dir, action.name);
    if (!path) return fail_with_bad_name(action.name);

    Json document = {{"name", action.name}};
    if (hotkey) document["hotkey"] = *hotkey;
    document["actions"] = action.steps;
    document["created_time"] = action.created_time;
    document["username"] = action.username;
    document["action_id"] = action.action_id;
    document["synced"] = action.synced;
    const std::lock_guard lock(WRITER_MUTEX);
    return os::write_json_below(config_dir, path->lexically_relative(config_dir), document);
}

Result<> mark_action_synced(const fs::path& config_dir, const ActionFile& action) {
    const auto path = action_path(config_dir, action.name);
    if (!path) return fail_with_bad_name(action.name);

    const std::lock_guard lock(WRITER_MUTEX);
    auto read = os::read_json_below(path->parent_path(), path->filename());
    // One that is gone, or damaged, is no longer the action that was synced.
    if (!read && read.error().kind != ErrorKind::Json && !read.error().is_not_found()) {
        return fail(read.error());
    }
    Json document = std::move(read).value_or(Json());
    if (text_member(document, "action_id") != action.action_id) return {};
    document["synced"] = true;
    return os::write_json_below(config_dir, path->lexically_relative(config_dir), document);
}

Result<> delete_action_file(const fs::path& config_dir, std::string_view name) {
    const auto path = action_path(config_dir, name);
    if (!path) return fail_with_bad_name(name);
    const std::lock_guard lock(WRITER_MUTEX);
    const auto folder = os::Door::open(config_dir);
    if (!folder) return fail(folder.error());
    return folder->remove(path->lexically_relative(config_dir));
}

}  // namespace velka::actions
