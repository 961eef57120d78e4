#include "reports.hpp"

#include <windowsx.h>

#include <map>
#include <optional>

#include "base/clock.hpp"
#include "base/json.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "os/window_info.hpp"
#include "tests/rig/operator.hpp"

namespace velka::rig {
namespace {

struct Report {
    std::string key;
    bool down = false;
    POINT point{};
    std::string summary;
};

std::string modifier_prefix() {
    std::string prefix;
    for (const int modifier : {VK_CONTROL, VK_SHIFT, VK_MENU}) {
        if (GetKeyState(modifier) < 0) prefix += key_name(modifier) + '+';
    }
    return prefix;
}

// Unicode input is a VK_PACKET press, whose character follows as WM_CHAR.
std::optional<Report> key_report(const MSG& message) {
    static bool in_packet = false;
    static std::wstring units;
    if (message.message == WM_CHAR && std::exchange(in_packet, false)) {
        units += static_cast<wchar_t>(message.wParam);
        if (IS_HIGH_SURROGATE(units.back())) return std::nullopt;
        return Report{"Text", true, {}, '"' + to_utf8(std::exchange(units, {})) + '"'};
    }
    const bool down = message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN;
    if (!down && message.message != WM_KEYUP && message.message != WM_SYSKEYUP) return std::nullopt;
    const int code = LOWORD(message.wParam);
    if (code == VK_PACKET) {
        in_packet |= down;
        return std::nullopt;
    }
    const bool is_modifier = code == VK_CONTROL || code == VK_SHIFT || code == VK_MENU;
    return Report{
        key_name(code), down, {}, down && !is_modifier ? modifier_prefix() + key_name(code) : ""};
}

std::optional<Report> mouse_report(const MSG& message, HWND top_level) {
    if (message.message == WM_MOUSEWHEEL) {
        const auto* name = GET_WHEEL_DELTA_WPARAM(message.wParam) > 0 ? "WheelUp" : "WheelDown";
        return Report{name, true, {}, modifier_prefix() + name};
    }
    const int side_button = HIWORD(message.wParam) == XBUTTON1 ? VK_XBUTTON1 : VK_XBUTTON2;
    // Each button has three messages in a row: down, up, double click.
    const std::pair<UINT, int> buttons[] = {{WM_LBUTTONDOWN, VK_LBUTTON},
                                            {WM_RBUTTONDOWN, VK_RBUTTON},
                                            {WM_MBUTTONDOWN, VK_MBUTTON},
                                            {WM_XBUTTONDOWN, side_button}};
    for (const auto& [first, code] : buttons) {
        if (message.message < first || message.message > first + 2) continue;
        Report report{key_name(code),
                      message.message != first + 1,
                      {GET_X_LPARAM(message.lParam), GET_Y_LPARAM(message.lParam)}};
        MapWindowPoints(message.hwnd, top_level, &report.point, 1);

        // A posted click is not where the pointer is, and is no part of a real press around it.
        POINT pointer = message.pt;
        ScreenToClient(top_level, &pointer);
        const bool posted = pointer.x != report.point.x || pointer.y != report.point.y;
        static std::map<std::pair<int, bool>, std::string> pressed_at;
        const auto place = fmt::format("({},{})", report.point.x, report.point.y);
        const auto from = std::exchange(pressed_at[{code, posted}], report.down ? place : "");
        if (report.down) report.summary = modifier_prefix() + report.key + place;
        if (!report.down && !from.empty() && from != place) report.summary = "to" + place;
        return report;
    }
    return std::nullopt;
}

}  // namespace

void report_input(const MSG& message, HWND main_window) {
    HWND top_level = GetAncestor(message.hwnd, GA_ROOT);
    auto report = mouse_report(message, top_level);
    if (report && top_level != main_window && !report->summary.empty()) {
        report->summary += '@' + os::window_title(top_level);
    }
    if (!report) report = key_report(message);
    if (!report) return;
    print_line("{}", compact_json({{"key", report->key},
                                   {"down", report->down},
                                   {"tag", static_cast<std::uint64_t>(GetMessageExtraInfo())},
                                   {"time", Clock::now().time_since_epoch().count()},
                                   {"x", report->point.x},
                                   {"y", report->point.y},
                                   {"window", os::window_title(top_level)},
                                   {"summary", report->summary}}));
}

}  // namespace velka::rig
