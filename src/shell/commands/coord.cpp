#include "shell/commands/coord.hpp"

#include <algorithm>

#include "base/files.hpp"
#include "base/text.hpp"
#include "config/config_dir.hpp"
#include "os/door.hpp"
#include "shell/app.hpp"
#include "shell/marker.hpp"
#include "win/window.hpp"

namespace velka::shell {
namespace {

constexpr std::string_view DEFAULT_PROFILE = "默认配置";
// Lets the hand come to rest after the key press.
constexpr auto CAPTURE_PAUSE = 60ms;
constexpr COLORREF CAPTURE_COLOUR = RGB(255, 0, 0);
constexpr auto CAPTURE_MARKER_TIME = 800ms;
constexpr COLORREF TEST_COLOUR = RGB(0, 0, 255);
constexpr auto TEST_MARKER_TIME = 1000ms;

fs::path profiles_folder() {
    return config::resolve_config_dir() / config::PROFILES_FOLDER;
}

fs::path profile_path(const FileName& name) {
    return profiles_folder() / to_path(name.text + ".json");
}

Result<POINT> cursor_in(HWND target) {
    POINT point = win::cursor_pos();
    RECT client{};
    if (GetClientRect(target, &client) == FALSE || ScreenToClient(target, &point) == FALSE) {
        return fail("目标窗口已关闭");
    }
    if (point.x < 0 || point.y < 0 || point.x > client.right || point.y > client.bottom) {
        return fail("坐标 ({}, {}) 超出窗口范围", point.x, point.y);
    }
    return point;
}

Result<config::CoordinateProfile> read_profile(const FileName& name) {
    const auto text = os::read_in_folder(profile_path(name));
    if (!text) return fail(text.error());
    return config::parse_coordinate_profile(*text);
}

}  // namespace

Result<std::string> find_target(App& app) {
    HWND target = app.coordinates.bind_target();
    if (target == nullptr) return fail("未找到Velka窗口");
    return os::window_title(target);
}

Result<> activate_target(const App& app) {
    HWND target = app.coordinates.bound_target();
    if (target == nullptr) return fail("目标窗口未绑定");
    if (IsWindow(target) == FALSE) return fail("目标窗口已关闭");
    if (IsIconic(target) != FALSE) ShowWindowAsync(target, SW_RESTORE);
    win::set_foreground_with_retry(target);
    return {};
}

Result<Json> capture_coordinate(App& app, const std::string& name) {
    HWND target = app.coordinates.find_target_window();
    if (target == nullptr) return fail("目标窗口未绑定");
    sleep_for(CAPTURE_PAUSE);
    const auto point = cursor_in(target);
    if (!point) return fail(point.error());
    if (const auto saved = set_coordinate(app, name, {point->x, point->y}); !saved) {
        return fail(saved.error());
    }
    show_marker({win::cursor_pos(), app.coordinates.profile.marker_size, CAPTURE_COLOUR,
                 CAPTURE_MARKER_TIME});
    return Json::array({point->x, point->y});
}

Result<> test_coordinate(App& app, const std::string& name) {
    HWND target = app.coordinates.find_target_window();
    if (target == nullptr) return fail("目标窗口未绑定");
    const auto stored = app.coordinates.profile.find(name);
    if (!stored) return fail("坐标未设置");
    const auto point = win::client_to_screen(target, {stored->x, stored->y});
    if (!point) return fail("目标窗口已关闭");
    show_marker({*point, app.coordinates.profile.marker_size, TEST_COLOUR, TEST_MARKER_TIME});
    return {};
}

Result<> set_coordinate(App& app, const std::string& name, config::Coordinate point) {
    app.coordinates.profile.coordinates[name] = point;
    return save_profile(app);
}

Result<> clear_coordinate(App& app, const std::string& name) {
    app.coordinates.profile.coordinates.erase(name);
    return save_profile(app);
}

Result<> clear_all_coordinates(App& app) {
    app.coordinates.profile.coordinates.clear();
    return save_profile(app);
}

Result<> set_cycle_patterns(App& app, CyclePatterns patterns) {
    app.coordinates.profile.cycle_patterns = std::move(patterns);
    return save_profile(app);
}

Result<> set_preset_text_tab_count(App& app, int count) {
    app.coordinates.profile.preset_text_tab_count = std::clamp(count, 0, 10);
    return save_profile(app);
}

Result<> set_dialog_alpha(App& app, double alpha) {
    app.coordinates.profile.dialog_alpha = std::clamp(alpha, 0.1, 1.0);
    return save_profile(app);
}

Result<> set_click_settings(App& app, const config::ClickSettings& settings) {
    app.coordinates.profile.click_settings = settings;
    return save_profile(app);
}

Result<> set_marker_size(App& app, int size) {
    app.coordinates.profile.marker_size = std::clamp(size, 5, 50);
    return save_profile(app);
}

Json get_profile(const App& app) {
    return config::coordinate_profile_json(app.coordinates.profile);
}

Result<> save_profile(App& app) {
    return labelled("保存失败", app.coordinates.save());
}

std::vector<std::string> list_profiles() {
    std::vector<std::string> names{std::string(DEFAULT_PROFILE)};
    for (const auto& path :
         os::list_in_folder(profiles_folder()).value_or(std::vector<fs::path>())) {
        auto name = path_text(path.stem());
        if (path.extension() == ".json" && name != DEFAULT_PROFILE)
            names.push_back(std::move(name));
    }
    return names;
}

Result<> save_as_profile(const App& app, const FileName& name) {
    if (name.text == DEFAULT_PROFILE) return fail("不能另存为默认配置，请换一个名称");
    const auto config_dir = config::resolve_config_dir();
    const auto top = os::Door::open(config_dir);
    const auto folder = top ? top->make(config::PROFILES_FOLDER) : fail(top.error());
    if (!folder) return labelled("创建目录失败", fail(folder.error()));
    return labelled("保存失败", folder->write_json(to_path(name.text + ".json"), get_profile(app)));
}

Result<Json> load_profile(App& app, const FileName& name) {
    if (name.text == DEFAULT_PROFILE) {
        app.coordinates.load();
        return get_profile(app);
    }
    auto profile = read_profile(name);
    if (!profile) return fail("加载失败: {}", profile.error().detail);
    app.coordinates.profile = std::move(*profile);
    if (const auto saved = save_profile(app); !saved) return fail(saved.error());
    return get_profile(app);
}

Result<> delete_profile(const FileName& name) {
    if (name.text == DEFAULT_PROFILE) return fail("不能删除默认配置");
    const auto top = os::Door::open(config::resolve_config_dir());
    const auto folder = top ? top->enter(config::PROFILES_FOLDER) : fail(top.error());
    const auto removed =
        folder ? folder->remove_file(to_path(name.text + ".json")) : fail(folder.error());
    if (!removed) return fail("删除失败: {}", removed.error().detail);
    return {};
}

}  // namespace velka::shell
