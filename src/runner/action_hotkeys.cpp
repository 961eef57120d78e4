#include "runner/action_hotkeys.hpp"

#include <algorithm>

#include "base/files.hpp"
#include "base/json.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "os/door.hpp"

namespace velka::runner {
namespace {

std::optional<hotkey::HotkeyBinding> read_binding(const fs::path& file) {
    if (file.extension() != ".json") return std::nullopt;
    const auto action = os::read_json_below(file.parent_path(), file.filename());
    if (!action) return std::nullopt;
    const std::string text(trim(text_member(*action, "hotkey").value_or("")));
    if (text.empty()) return std::nullopt;

    const auto name = path_text(file.stem());
    auto binding =
        hotkey::parse_hotkey(text, std::string(hotkey::ACTION_PREFIX) + name, "动作热键");
    if (!binding) print_line("⚠️ [动作热键] {} 无法解析: {}", name, text);
    return binding;
}

}  // namespace

hotkey::HotkeyTable load_action_hotkeys(const fs::path& actions_folder) {
    hotkey::HotkeyTable table;
    // One entry that cannot be read must not cost the others their hotkeys.
    for (const auto& file : os::list_in_folder(actions_folder).value_or(std::vector<fs::path>())) {
        auto binding = read_binding(file);
        if (!binding) continue;
        const auto taken = std::ranges::find(table, binding->keys, &hotkey::HotkeyBinding::keys);
        if (taken == table.end()) {
            table.push_back(std::move(*binding));
        } else {
            print_line("⚠️ [动作热键] {} 与 {} 键位冲突，用后者覆盖", taken->hotkey,
                       binding->hotkey);
            *taken = std::move(*binding);
        }
    }
    return table;
}

}  // namespace velka::runner
