#include "actions/action_context.hpp"

#include <cstdint>

#include "base/log.hpp"
#include "base/text.hpp"
#include "config/coordinates.hpp"

namespace velka::actions {
namespace {

// How far from the outer menus a click still counts as one on the menu bar, in pixels.
constexpr std::int64_t MENU_BAR_REACH = 150;
constexpr auto AFTER_TWO_ARROW_CLICKS = 1ms;

bool is_near_menu_bar(POINT point, POINT first_menu, POINT last_menu) {
    const auto middle = (std::int64_t{first_menu.y} + last_menu.y) / 2;
    return point.x >= first_menu.x - MENU_BAR_REACH && point.x <= last_menu.x + MENU_BAR_REACH &&
           std::abs(point.y - middle) <= MENU_BAR_REACH;
}

std::uint32_t whole_millis(double seconds) {
    return static_cast<std::uint32_t>(seconds_to_millis(seconds).count());
}

}  // namespace

win::ClickTiming click_timing(const config::ClickSettings& settings) {
    return {.restore_delay_ms = whole_millis(settings.restore_delay),
            .delay_ms = whole_millis(settings.delay),
            .post_delay_ms = whole_millis(settings.post_delay),
            .restore = settings.restore};
}

ActionContext::ActionContext(std::shared_ptr<win::InputDriver> driver,
                             std::shared_ptr<win::WindowManager> window_manager, HWND start_target,
                             config::CoordinateProfile profile)
    : driver_(std::move(driver)),
      window_manager_(std::move(window_manager)),
      start_target_(start_target),
      coordinates_(std::move(profile)) {}

HWND ActionContext::current_target_hwnd() const {
    HWND bound = window_manager_->target_hwnd();
    return bound != nullptr ? bound : start_target_;
}

std::shared_ptr<const config::CoordinateProfile> ActionContext::coordinate_profile() const {
    return coordinates_.get();
}

void ActionContext::replace_coordinates(config::CoordinateProfile profile) {
    coordinates_.set(std::move(profile));
}

std::optional<POINT> ActionContext::named_point(std::string_view name) const {
    const auto found = coordinate_profile()->find(name);
    if (!found) return std::nullopt;
    return POINT{found->x, found->y};
}

Result<> ActionContext::click_named_coordinate(std::string_view name) {
    driver_->release_mouse_buttons();
    driver_->release_all_keys();
    const auto point = named_point(name);
    if (!point) return fail("坐标不存在: {}", name);

    auto timing = click_timing(coordinate_profile()->click_settings);
    if (saved_cursor.get()) timing = {.post_delay_ms = timing.post_delay_ms};
    if (!driver_->click_at(current_target_hwnd(), *point, timing)) {
        return fail("点击失败: {} ({}, {})", name, point->x, point->y);
    }
    return {};
}

Result<> ActionContext::click_and_type_number(std::string_view name, double value) {
    if (auto clicked = click_named_coordinate(name); !clicked) return clicked;
    // Negative zero would be typed as "-0".
    driver_->type_digits_numpad(number_text(value == 0 ? 0 : value), true, win::Caret::Stay);
    return {};
}

Result<> ActionContext::click_menu_item(const MenuItem& item) {
    if (item.menu.empty()) return click_named_coordinate(item.coordinate);

    if (open_menu() != item.menu) {
        if (auto opened = click_named_coordinate(item.menu); !opened) return opened;
        sleep_for(menu_wait.load());
        open_menu_.set(std::string(item.menu));
    }
    auto clicked = click_named_coordinate(item.coordinate);
    if (!clicked) {
        driver_->release_mouse_buttons();
        forget_open_menu();
    }
    driver_->release_all_keys();
    return clicked;
}

Result<> ActionContext::click_arrow(std::string_view name) {
    const auto point = named_point(name);
    if (!point) return {};

    driver_->release_mouse_buttons();
    const bool valid = IsWindow(current_target_hwnd());
    const auto start = Clock::now();
    int posted = 0;
    for (int click = 1; click <= ARROW_CLICKS; ++click) {
        if (driver_->click_by_message(current_target_hwnd(), *point)) ++posted;
        if (click % 2 == 0) sleep_for(AFTER_TWO_ARROW_CLICKS);
    }
    print_error("[click_arrow] {} × {} → {}/{} 成功 | 耗时 {} | hwnd={} 有效={} | 坐标=({}, {})",
                name, ARROW_CLICKS, posted, ARROW_CLICKS, elapsed_text(Clock::now() - start),
                os::handle_text(current_target_hwnd()), valid, point->x, point->y);
    if (posted == 0) return fail("{} 消息点击全部失败", name);
    return {};
}

void ActionContext::forget_open_menu_near_menu_bar() {
    if (open_menu().empty()) return;
    const auto first_menu = named_point("菜单_常用");
    const auto last_menu = named_point("菜单_板件");
    if (!first_menu || !last_menu) {
        forget_open_menu();
        return;
    }
    HWND target = current_target_hwnd();
    POINT cursor = win::cursor_pos();
    if (target == nullptr || !ScreenToClient(target, &cursor)) return;
    if (is_near_menu_bar(cursor, *first_menu, *last_menu)) forget_open_menu();
}

}  // namespace velka::actions
