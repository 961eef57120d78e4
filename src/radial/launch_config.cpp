#include "radial/launch_config.hpp"

#include <algorithm>
#include <set>

#include "base/files.hpp"
#include "base/json.hpp"
#include "base/text.hpp"
#include "config/config_dir.hpp"
#include "os/door.hpp"
#include "os/folders.hpp"
#include "os/system.hpp"
#include "state/flags.hpp"

namespace velka::radial {
namespace {

using TextMap = SectorLayout::TextMap;

constexpr std::size_t INNER_SECTORS = 24;
constexpr std::int64_t USUAL_RING4_SECTORS = 8;
constexpr std::int64_t MAX_RING4_SECTORS = 256;
// These belong to the mouse chords.
constexpr std::string_view CHORD_ACTIONS[] = {"左+右.json", "右+左.json"};

TextMap read_text_map(const Json& document, std::string_view key) {
    TextMap map;
    if (const auto& object = member(document, key); object.is_object()) {
        for (const auto& [name, value] : object.items()) {
            map[name] = value.is_string() ? value.get<std::string>() : "";
        }
    }
    return map;
}

std::size_t sector_count(const Json& document) {
    if (!bool_member(document, "enable_ring4").value_or(false)) return INNER_SECTORS;
    const auto ring4 = integer_member(document, "ring4_sectors").value_or(-1);
    return INNER_SECTORS + (ring4 < 0 ? USUAL_RING4_SECTORS : std::min(ring4, MAX_RING4_SECTORS));
}

void forget_missing_actions(SectorLayout& layout, const std::set<std::string>& actions) {
    auto removed = std::erase_if(
        layout.sector_actions, [&](const auto& entry) { return !actions.contains(entry.second); });
    removed += std::erase_if(layout.sector_icons, [&](const auto& entry) {
        return !layout.sector_actions.contains(entry.first);
    });
    const auto bindings = std::erase_if(layout.action_icon_bindings, [&](const auto& entry) {
        return !actions.contains(entry.first);
    });
    if (bindings > 0) state::log_debug("[圆盘] 清理了 {} 个无效图标绑定", bindings);
    layout.changed = removed + bindings > 0;
}

// In the order in which they take free sectors.
std::vector<std::string> unassigned_actions(const SectorLayout& layout,
                                            std::set<std::string> actions) {
    for (const auto& [sector, action] : layout.sector_actions) actions.erase(action);
    std::vector<std::string> order(actions.begin(), actions.end());
    std::ranges::stable_partition(order, [&](const std::string& action) {
        return !layout.action_icon_bindings.contains(action);
    });
    if (!layout.sector_actions.empty()) std::ranges::reverse(order);
    return order;
}

// The icon bound to the action, if its file is there.
std::optional<std::string> icon_of(const SectorLayout& layout, const std::string& action) {
    const auto binding = layout.action_icon_bindings.find(action);
    if (binding == layout.action_icon_bindings.end()) return std::nullopt;
    if (!path_exists(to_path(binding->second))) return std::nullopt;
    return binding->second;
}

void assign(SectorLayout& layout, const std::string& sector, const std::string& action) {
    layout.sector_actions[sector] = action;
    if (const auto icon = icon_of(layout, action)) layout.sector_icons[sector] = *icon;
    layout.changed = true;
    state::log_debug("[圆盘] 自动填充扇区 {} → {}", sector, action);
}

Result<fs::path> find_document(const fs::path& config_dir, const fs::path& program_dir) {
    const auto own = os::read_below(config_dir, config::RADIAL_MENU_FILE);
    if (own || !own.error().is_not_found()) return config_dir / config::RADIAL_MENU_FILE;
    auto fallback = program_dir / config::RADIAL_MENU_FILE;
    if (!path_exists(fallback)) {
        return fail("radial_menu_config.json 找不到（config_dir={} 也没有回退到 exe 目录）",
                    path_text(config_dir));
    }
    log_line("[圆盘] config_dir 降级，配置文件回退到 exe 同级: {}", path_text(fallback));
    return fallback;
}

Result<Json> read_document(const fs::path& config_dir, const fs::path& program_dir) {
    const auto path = find_document(config_dir, program_dir);
    if (!path) return fail(path.error());
    const auto text = os::read_in_folder(*path);
    if (!text) return fail("读 {} 失败: {}", path_text(*path), text.error().detail);
    auto document = parse_json(*text);
    if (!document) return fail("解析失败: {}", document.error().detail);
    if (!document->is_object() && !document->is_null()) return fail("解析失败: 顶层不是对象");
    return document;
}

// A folder that is not there holds no actions; any other failure leaves the question open.
std::optional<std::vector<std::string>> list_action_files(const fs::path& folder) {
    std::vector<std::string> names;
    const auto entries = os::list_in_folder(folder);
    if (!entries) return entries.error().is_not_found() ? std::optional(names) : std::nullopt;
    for (const auto& entry : *entries) {
        auto name = path_text(entry.filename());
        const bool is_unicode = to_path(name) == entry.filename();
        if (is_unicode && entry.extension() == ".json") names.push_back(std::move(name));
    }
    return names;
}

Json action_file_entries(const SectorLayout& layout, const fs::path& actions_dir) {
    auto entries = Json::array();
    for (const auto& action : layout.sectors) {
        const auto path = action.empty() ? "" : path_text(actions_dir / to_path(action));
        entries.push_back({{"file", path},
                           {"name", action.substr(0, action.rfind('.'))},
                           {"filename", action},
                           {"filepath", path}});
    }
    return entries;
}

TextMap launch_icons(const SectorLayout& layout) {
    TextMap icons;
    for (const auto& [sector, action] : layout.sector_actions) {
        if (const auto icon = icon_of(layout, action)) icons[sector] = *icon;
    }
    return icons;
}

}  // namespace

SectorLayout build_radial_config(const Json& document,
                                 const std::vector<std::string>& action_files) {
    std::set<std::string> actions(action_files.begin(), action_files.end());
    for (const auto name : CHORD_ACTIONS) actions.erase(std::string(name));

    SectorLayout layout{.sector_actions = read_text_map(document, "sector_actions"),
                        .sector_icons = read_text_map(document, "sector_icons"),
                        .action_icon_bindings = read_text_map(document, "action_icon_bindings")};
    forget_missing_actions(layout, actions);

    const auto unassigned = unassigned_actions(layout, std::move(actions));
    auto next = unassigned.begin();
    layout.sectors.resize(sector_count(document));
    for (std::size_t number = 0; number < layout.sectors.size(); ++number) {
        const auto sector = std::to_string(number);
        if (!layout.sector_actions.contains(sector)) {
            if (next == unassigned.end()) continue;
            assign(layout, sector, *next++);
        }
        layout.sectors[number] = layout.sector_actions[sector];
    }
    return layout;
}

Result<fs::path> write_radial_config(const fs::path& config_dir, const fs::path& program_dir) {
    auto read = read_document(config_dir, program_dir);
    if (!read) return fail(read.error());
    Json& document = *read;

    const auto actions_dir = config_dir / config::ACTIONS_FOLDER;
    const auto action_files = list_action_files(actions_dir);
    const auto layout =
        build_radial_config(document, action_files.value_or(std::vector<std::string>()));
    document["action_files"] = action_file_entries(layout, actions_dir);
    document["actions_dir"] = path_text(actions_dir);
    document["debug_mode"] = state::TEXT_DEBUG.load();

    // Actions that merely could not be listed keep their stored sectors and icons.
    if (layout.changed && action_files) {
        document["sector_actions"] = layout.sector_actions;
        document["sector_icons"] = layout.sector_icons;
        document["action_icon_bindings"] = layout.action_icon_bindings;
        if (os::write_json_below(config_dir, config::RADIAL_MENU_FILE, document)) {
            state::log_debug("[圆盘] radial_menu_config.json 已更新（清理 + 填充）");
        }
    }

    document["sector_icons"] = launch_icons(layout);
    // The elevated ring reads it later: where no program of the operator's could replace it.
    const auto folder = os::create_private_folder(LAUNCH_FOLDER_PREFIX, os::is_elevated());
    if (!folder) return fail("建临时目录失败: {}", folder.error().detail);
    const auto name = to_path(fmt::format("radial_config_{}.json", GetCurrentProcessId()));
    const auto written = os::write_json_below(*folder, name, document);
    if (!written) {
        std::ignore = os::remove_tree(*folder);
        return fail("写临时文件失败: {}", written.error().detail);
    }
    return *folder / name;
}

std::string selected_action_name(const Json& entry) {
    if (auto name = text_member(entry, "name"); name && !name->empty()) return *name;
    for (const auto* key : {"filename", "file", "filepath"}) {
        if (!entry.contains(key)) continue;
        auto name = text_member(entry, key).value_or("");
        name.erase(0, name.find_last_of("\\/") + 1);
        while (name.ends_with(".json")) name.erase(name.rfind('.'));
        return name;
    }
    return "";
}

}  // namespace velka::radial
