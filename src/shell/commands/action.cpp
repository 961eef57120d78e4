#include "shell/commands/action.hpp"

#include <algorithm>

#include "actions/action_file.hpp"
#include "base/files.hpp"
#include "base/text.hpp"
#include "config/config_dir.hpp"
#include "config/settings.hpp"
#include "config/sign_in.hpp"
#include "hotkey/binding.hpp"
#include "link/api.hpp"
#include "runner/reload.hpp"
#include "shell/app.hpp"
#include "speed/bridge_client.hpp"
#include "state/flags.hpp"

namespace velka::shell {
namespace {

constexpr auto SPEED_FACTOR_KEY = "用户偏好速度";
constexpr auto ACTION_CATEGORY = "核心功能";

fs::path action_path(const FileName& name) {
    return actions::action_path(config::resolve_config_dir(), name.text).value_or(fs::path());
}

// A document without a place for the factor is left alone; only a failed write is a failure.
Result<> store_speed_factor(double factor) {
    bool edited = false;
    const auto stored =
        config::update_settings(config::resolve_config_dir(), [&](Json& settings) -> Result<> {
            edited = member(settings, config::GLOBAL_SETTINGS).is_object();
            if (!edited) return fail("hotkeys.json 缺 '{}'", config::GLOBAL_SETTINGS);
            settings[config::GLOBAL_SETTINGS][SPEED_FACTOR_KEY] = factor;
            return {};
        });
    return edited ? labelled("保存失败", stored) : Result<>();
}

// Into the place of each binding of the function moves the category's last binding.
void unbind(Json& bindings, const Json& function) {
    std::vector<std::pair<std::string, Json>> entries;
    std::vector<std::string> unbound;
    for (auto& [key, value] : bindings.items()) {
        if (value == function) unbound.push_back(key);
        entries.emplace_back(key, std::move(value));
    }
    for (const auto& key : unbound) {
        const auto entry = std::ranges::find(entries, key, &std::pair<std::string, Json>::first);
        if (entry != entries.end() - 1) *entry = std::move(entries.back());
        entries.pop_back();
    }
    bindings = Json::object();
    for (auto& [key, value] : entries) bindings[key] = std::move(value);
}

Result<> bind_action(Json& settings, const std::string& name, const std::string& hotkey) {
    if (!member(settings, ACTION_CATEGORY).is_object()) {
        return fail("hotkeys.json 缺 '{}' 分类", ACTION_CATEGORY);
    }
    const Json function = std::string(hotkey::ACTION_PREFIX) + name;
    Json& bindings = settings[ACTION_CATEGORY];
    unbind(bindings, function);
    if (!hotkey.empty()) bindings[hotkey] = function;
    return {};
}

}  // namespace

double get_user_speed_factor() {
    const Json settings = config::read_settings(config::resolve_config_dir()).value_or(Json());
    return number_member(member(settings, config::GLOBAL_SETTINGS), SPEED_FACTOR_KEY).value_or(1.0);
}

Result<> set_user_speed_factor(double factor) {
    if (!state::SPEED_ENABLED) return {};
    factor = std::clamp(factor, 1.0, 100.0);
    if (const auto stored = store_speed_factor(factor); !stored) return stored;
    state::USER_SPEED_FACTOR = factor;
    runner::request_config_reload();
    speed::send_set_speed(factor);
    log_line("🔘 [F10] 用户偏好速度已保存: {}", number_text(factor));
    return {};
}

Result<std::vector<std::string>> list_actions() {
    return actions::list_action_names(config::resolve_config_dir());
}

Result<Json> load_action(const FileName& name) {
    const auto path = action_path(name);
    const auto text = read_text(path, path_text(path));
    if (!text) return fail(text.error());
    return parse_json(*text);
}

std::optional<std::string> get_action_hotkey(const FileName& name) {
    return text_member(load_action(name).value_or(Json()), "hotkey");
}

Result<> save_action_with_hotkey(App& app, const FileName& name, const std::vector<Json>& steps,
                                 const std::optional<std::string>& hotkey) {
    const std::string keys(trim(hotkey.value_or("")));
    if (const auto checked = check_hotkey(keys); !checked) return checked;

    const auto config_dir = config::resolve_config_dir();
    const auto action =
        actions::new_action_file(name.text, steps, config::read_sign_in().user_name);
    if (const auto saved = actions::save_action_file(config_dir, action); !saved) return saved;
    auto bound = config::update_settings(
        config_dir, [&](Json& settings) { return bind_action(settings, name.text, keys); });
    if (!bound) return bound;
    runner::request_config_reload();
    // Only the notices wait for the server: the files change here, in the order of the calls.
    app.page_worker.post([action] {
        if (const auto synced = link::notify_action_saved(action); synced && !*synced) {
            state::log_debug("[save_with_hotkey] 同步失败（本地已保存）: {}", synced->error());
        }
    });
    return {};
}

Result<> delete_action_with_hotkey(App& app, const FileName& name) {
    const auto action_id = text_member(load_action(name).value_or(Json()), "action_id");
    if (const auto deleted = actions::delete_action_file(config::resolve_config_dir(), name.text);
        !deleted) {
        return deleted;
    }
    runner::request_config_reload();
    if (action_id) {
        app.page_worker.post([id = *action_id] { link::notify_action_deleted(id); });
    }
    return {};
}

void start_hotkey_capture(App& app) {
    app.capture_hook.set_hotkey_capture(true);
}

void stop_hotkey_capture(App& app) {
    app.capture_hook.set_hotkey_capture(false);
}

Result<> check_hotkey(std::string_view text) {
    if (text.empty() || hotkey::parse_hotkey(text, {}, {})) return {};
    return fail("无法解析热键: '{}'", text);
}

}  // namespace velka::shell
