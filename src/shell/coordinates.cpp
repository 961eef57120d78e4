#include "shell/coordinates.hpp"

#include <algorithm>

#include "actions/interpreter.hpp"
#include "base/files.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "config/config_dir.hpp"
#include "os/door.hpp"

namespace velka::shell {
namespace {

// Where Windows parks a minimised window. A page that saved its place then saved this.
constexpr std::int64_t PARKED = -32000;

fs::path coordinates_path() {
    return config::resolve_config_dir() / config::COORDINATES_FILE;
}

Result<> keep_bad_copy(const fs::path& path) {
    const auto bytes = os::read_in_folder(path);
    if (!bytes) return bytes.error().is_not_found() ? Result<>() : fail(bytes.error());
    return os::write_below(path.parent_path(), unused_bad_path(path).filename(), *bytes);
}

}  // namespace

void CoordinateState::load() {
    const auto path = coordinates_path();
    profile = config::default_coordinate_profile();

    const auto text = os::read_in_folder(path);
    file_unusable_ = text || !text.error().is_not_found();
    if (!text) {
        log_line("[config] ❌ 读 {} 失败: {}", path_text(path), text.error().detail);
        return;
    }
    auto parsed = config::parse_coordinate_profile(*text);
    if (!parsed) {
        log_line("[config] ❌ 解析 {} 失败: {}", path_text(path), parsed.error().detail);
        return;
    }
    profile = std::move(*parsed);
    file_unusable_ = false;
    log_line("[config] ✅ 读 {} 成功（{} 个坐标）", path_text(path), profile.coordinates.size());
}

Result<> CoordinateState::save() {
    const auto path = coordinates_path();
    if (file_unusable_) {
        if (const auto kept = keep_bad_copy(path); !kept) {
            return fail("无法备份损坏的 coordinates.json: {}", kept.error().detail);
        }
        file_unusable_ = false;
    }
    const auto folder = os::Door::open_creating(path.parent_path());
    if (!folder) return fail(folder.error());
    return folder->write_json(path.filename(), config::coordinate_profile_json(profile));
}

bool CoordinateState::has_any_point() const {
    return std::ranges::any_of(profile.coordinates, [](const auto& entry) {
        return entry.second != config::Coordinate{};
    });
}

const Json& CoordinateState::window_position(std::string_view key) const {
    return member(profile.window_positions, key);
}

HWND CoordinateState::find_target_window() {
    const auto* engine = actions::ACTION_ENGINE.get();
    return finder_.find_target_window(engine != nullptr ? engine->context->current_target_hwnd()
                                                        : nullptr);
}

HWND CoordinateState::bind_target() {
    HWND target = win::search_target_window();
    if (target != nullptr) finder_.remember(target);
    return target;
}

SavedGeometry saved_geometry(const Json& entry) {
    SavedGeometry saved;
    const auto x = integer_member(entry, "x");
    const auto y = integer_member(entry, "y");
    if (x && y && *x != PARKED) saved.position = {static_cast<LONG>(*x), static_cast<LONG>(*y)};

    const SIZE size{static_cast<LONG>(integer_member(entry, "width").value_or(0)),
                    static_cast<LONG>(integer_member(entry, "height").value_or(0))};
    if (size.cx > 0 && size.cy > 0) saved.size = size;
    return saved;
}

}  // namespace velka::shell
