#include "config/settings.hpp"

#include "base/files.hpp"
#include "base/json.hpp"
#include "base/signal.hpp"
#include "base/text.hpp"
#include "config/config_dir.hpp"
#include "os/door.hpp"

namespace velka::config {
namespace {

constinit Signal::Mutex WRITER_MUTEX;

Result<Json> read_for_update(const fs::path& config_dir, IfMissing if_missing) {
    auto settings = os::read_json_below(config_dir, SETTINGS_FILE);
    if (settings) return settings;
    const CommonError& error = settings.error();
    if (error.is_not_found() && if_missing == IfMissing::StartEmpty) return Json::object();
    return fail("{} hotkeys.json 失败: {}", error.kind == ErrorKind::Json ? "解析" : "读",
                error.detail);
}

}  // namespace

Result<Json> read_settings(const fs::path& config_dir) {
    const auto path = config_dir / SETTINGS_FILE;
    auto settings = os::read_json_below(config_dir, SETTINGS_FILE);
    if (settings) return settings;
    const CommonError& error = settings.error();
    if (error.kind == ErrorKind::Json) return fail("解析失败: {}", error.detail);
    return fail("{}: {}", path_text(path), error.detail);
}

Result<> update_settings(const fs::path& config_dir, const std::function<Result<>(Json&)>& edit,
                         IfMissing if_missing) {
    const std::lock_guard lock(WRITER_MUTEX);
    auto settings = read_for_update(config_dir, if_missing);
    if (!settings) return fail(settings.error());
    if (auto edited = edit(*settings); !edited) return edited;
    return os::write_json_below(config_dir, SETTINGS_FILE, *settings);
}

Result<> with_settings_locked(const std::function<Result<>()>& write) {
    const std::lock_guard lock(WRITER_MUTEX);
    return write();
}

}  // namespace velka::config
