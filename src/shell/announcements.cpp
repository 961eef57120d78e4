#include "shell/announcements.hpp"

#include "base/text.hpp"
#include "link/announcement.hpp"
#include "shell/app.hpp"
#include "shell/app_windows.hpp"
#include "state/flags.hpp"

namespace velka::shell {
namespace {

constexpr auto BEFORE_POPUP_PAUSE = 120ms;
constexpr auto POPUP_TIME = 10s;
constexpr auto POPUP_CHECK_INTERVAL = 250ms;
// For the page to stop its media.
constexpr auto BEFORE_HIDING_PAUSE = 80ms;

// It never had the focus, so it paused nothing and there is nothing to let go of.
void hide_popup(App& app) {
    if (const auto window = app.windows.find(label::LOGIN)) window->hide();
    recount_hotkey_pause(app);
    state::log_debug("[公告] 弹窗 {} 秒无人操作，已收起回托盘", POPUP_TIME.count());
}

// A newer pop-up's timer replaces that of the one before.
void show_popup(App& app) {
    show_login_window(app, "promo", false);
    const auto popup = app.windows.find(label::LOGIN);
    if (!popup) return;
    popup->start_timer(
        POPUP_CHECK_INTERVAL, [&app, &window = *popup, deadline = Clock::now() + POPUP_TIME] {
            const bool focused = GetForegroundWindow() == window.handle();
            const auto look = look_at_popup(focused, window.visible(), Clock::now() >= deadline);
            if (look == PopupLook::Wait) return;
            window.stop_timer();
            if (focused) login_window_turned_to(app);
            if (look == PopupLook::TurnedTo)
                state::log_debug("[公告] 用户已点击弹窗，取消自动收起");
            if (look == PopupLook::Hide) {
                app.windows.emit("login-hidden", nullptr);
                std::ignore = app.ui.post_after(BEFORE_HIDING_PAUSE, [&app] { hide_popup(app); });
            }
        });
}

}  // namespace

PopupLook look_at_popup(bool focused, bool visible, bool due) {
    if (focused) return due ? PopupLook::Leave : PopupLook::TurnedTo;
    if (!visible) return PopupLook::Leave;
    return due ? PopupLook::Hide : PopupLook::Wait;
}

Result<Json> get_announcement() {
    const auto announcement = link::fetch_announcement();
    if (!announcement) return fail(announcement.error());
    return link::serialize_announcement(*announcement);
}

void forward_announcement(App& app, std::string_view json) {
    const Json pushed = parse_json(json).value_or(Json());
    if (!pushed.contains("message") && !pushed.contains("items") && !pushed.contains("media"))
        return;

    const auto announcement = link::parse_announcement(pushed, link::load_web_base_url());
    app.ui.post([&app, announcement] {
        app.windows.emit("announcement-update", link::serialize_announcement(announcement));
    });
    if (!trim(announcement.message).empty() || !announcement.items.empty()) {
        std::ignore = app.ui.post_after(BEFORE_POPUP_PAUSE, [&app] { show_popup(app); });
    }
}

}  // namespace velka::shell
