#include "shell/commands/hotkey.hpp"

#include "base/files.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "config/config_dir.hpp"
#include "config/settings.hpp"
#include "os/door.hpp"
#include "runner/reload.hpp"
#include "shell/file_dialog.hpp"
#include "shell/page_window.hpp"

namespace velka::shell {
namespace {

Result<std::string> read_config_text(const fs::path& file) {
    return read_text(config::resolve_config_dir() / file, path_text(file));
}

// The labels of the three things that can go wrong.
struct SaveFailures {
    std::string_view not_json;
    std::string_view write;
    std::string_view rename;
};

Result<> save_config_text(const fs::path& file, std::string_view text, const SaveFailures& labels) {
    if (const auto parsed = parse_json(text); !parsed) {
        return labelled(labels.not_json, fail(parsed.error()));
    }
    const auto folder = os::Door::open(config::resolve_config_dir());
    auto writer = folder ? folder->writer(file) : fail(folder.error());
    const auto written = writer ? writer->write(text) : fail(writer.error());
    if (!written) return labelled(labels.write, written);
    return labelled(labels.rename, writer->commit());
}

}  // namespace

Result<std::string> get_hotkeys() {
    return read_config_text(config::SETTINGS_FILE);
}

Result<> save_hotkeys(const std::string& content) {
    auto saved = config::with_settings_locked([&] {
        return save_config_text(config::SETTINGS_FILE, content,
                                {"JSON 格式错误", "写临时文件失败", "重命名失败"});
    });
    if (!saved) return saved;
    log_line("[desktop] 保存 hotkeys.json → 触发 reload");
    runner::request_config_reload();
    return {};
}

std::string get_hotkeys_default() {
    return pretty_json(config::default_settings());
}

Result<std::optional<std::string>> export_hotkeys(const PageWindow& window,
                                                  const std::string& content) {
    const auto path = pick_json_file_to_save(window.handle(), config::SETTINGS_FILE);
    if (!path) return std::nullopt;
    // Where the operator chose to put it, through whatever the operator chose.
    if (const auto written = os::write_below(path->parent_path(), path->filename(), content);
        !written) {
        return fail("写文件失败: {}", written.error().detail);
    }
    return path_text(*path);
}

Result<std::string> get_preset_texts() {
    return read_config_text(config::KEY_PRESETS_FILE);
}

Result<> set_preset_texts(const std::string& content) {
    return save_config_text(config::KEY_PRESETS_FILE, content, {"JSON 错误", "写失败", "改名失败"});
}

}  // namespace velka::shell
