#include "dxf_watcher/config.hpp"

#include <algorithm>

#include <pugixml.hpp>

#include "base/json.hpp"
#include "base/text.hpp"
#include "os/door.hpp"

namespace velka::dxf_watcher {
namespace {

constexpr auto CONFIG_FILE = "dxf_config.json";

}  // namespace

Json to_json(const DxfConfig& config) {
    return {{"enabled", config.enabled},
            {"watch_dir", config.watch_dir},
            {"output_dir", config.output_dir},
            {"keep_intermediate_dxf", config.keep_intermediate_dxf},
            {"trigger_window_title", config.trigger_window_title}};
}

Result<DxfConfig> parse_dxf_config(const Json& value) {
    if (!value.is_object()) return fail("expected an object");
    Json members = to_json(DxfConfig());
    for (const auto& [key, slot] : members.items()) {
        if (!value.contains(key)) continue;
        if (value[key].type() != slot.type()) {
            return fail("{}: expected a {}", key, slot.type_name());
        }
        slot = value[key];
    }
    return DxfConfig{members["enabled"], members["watch_dir"], members["output_dir"],
                     members["keep_intermediate_dxf"], members["trigger_window_title"]};
}

DxfConfig load_dxf_config(const fs::path& config_dir) {
    const auto value = os::read_json_below(config_dir, CONFIG_FILE);
    if (value) return parse_dxf_config(*value).value_or(DxfConfig());
    if (value.error().is_not_found()) std::ignore = save_dxf_config(config_dir, {});
    return {};
}

Result<> save_dxf_config(const fs::path& config_dir, const DxfConfig& config) {
    return os::write_json_below(config_dir, CONFIG_FILE, to_json(config));
}

bool title_matches_trigger(std::string_view title, std::string_view trigger_list) {
    return std::ranges::any_of(split(trigger_list, ","), [&](std::string_view piece) {
        return !trim(piece).empty() && contains(title, trim(piece));
    });
}

std::optional<std::string> read_target_dxf_dir(const fs::path& target_folder) {
    const auto bytes = read_file(target_folder / "Config" / "SysSettings.xml");
    pugi::xml_document settings;
    if (!bytes || !settings.load_buffer(bytes->data(), bytes->size())) return std::nullopt;
    const auto element = settings.find_node(
        [](pugi::xml_node node) { return node.name() == std::string_view("FileDataDxfLocation"); });
    const auto folder = trim(element.text().get());
    if (folder.empty() || !is_valid_utf8(folder)) return std::nullopt;
    return std::string(folder);
}

}  // namespace velka::dxf_watcher
