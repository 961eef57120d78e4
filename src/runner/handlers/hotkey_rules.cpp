/*
 * Decides from a function's name and its hotkey what kind of function it is and whether it may
 * run, and pairs up presses of Esc. The name parsers keep no state and return views, so the
 * caller's string must outlive the results.
 */
#include "runner/handlers/hotkey_rules.hpp"

#include <algorithm>

#include "base/text.hpp"

namespace velka::runner {
namespace {

constexpr std::string_view MOUSE_QUALIFIERS[] = {"left+", "right+", "middle+", "win+"};

// Other functions that begin with "板件/" are buttons.
constexpr std::string_view PLATE_FORMULAS[] = {
    "板件/缩进", "板件/后延", "板件/上延", "板件/下延",
    "板件/左延", "板件/右延", "板件/偏移", "板件/多选偏移",
};

// A text equal to the prefix gives an empty view, not nullopt: "action:" still counts as an
// action, with an empty name.
std::optional<std::string_view> text_after(std::string_view prefix, std::string_view text) {
    if (!text.starts_with(prefix)) return std::nullopt;
    return text.substr(prefix.size());
}

}  // namespace

bool guard_lets_through(HotkeyGuard guard, std::string_view hotkey) {
    if (guard != HotkeyGuard::BlocksKeys) return true;
    // Lower case first, so "Win+Q" matches "win+"; "ctrl+shift+m" has no qualifier and stays
    // blocked.
    const auto text = to_lower(hotkey);
    return std::ranges::any_of(
        MOUSE_QUALIFIERS, [&](std::string_view qualifier) { return contains(text, qualifier); });
}

std::optional<std::string_view> action_name_of(std::string_view function) {
    return text_after("action:", function);
}

std::optional<std::string_view> preset_key_of(std::string_view function) {
    const auto key = text_after("文本", function);
    // Counts code points, not bytes: "甲" is one, though three bytes in UTF-8. "文本" and "文本12"
    // leave zero and two, and are refused.
    return key && to_code_points(*key).size() == 1 ? key : std::nullopt;
}

std::optional<overlays::FormulaMode> formula_mode_of(std::string_view function) {
    using enum overlays::FormulaMode;
    if (function.starts_with("空间/")) return Space;
    if (std::ranges::find(PLATE_FORMULAS, function) != std::end(PLATE_FORMULAS)) return Plate;
    if (function.starts_with("柜体/")) return Cabinet;
    return std::nullopt;
}

std::string_view formula_prefill_of(std::string_view function) {
    const auto segments = split(function, "/");
    if (segments.size() < 2) return {};
    return segments[1] == "多选偏移" ? "偏移" : segments[1];
}

bool EscPending::completes_double_press(Clock::time_point now) {
    const auto pressed_at = pressed_at_.lock();
    // The limit itself is excluded: presses 249 ms apart pair up, presses 250 ms apart do not. The
    // lock covers both this test and the update after it.
    const bool is_double = *pressed_at && now - **pressed_at < ESC_DOUBLE_PRESS_TIME;
    *pressed_at = is_double ? std::nullopt : std::optional(now);
    return is_double;
}

bool EscPending::take_single_press() {
    return pressed_at_.exchange(std::nullopt).has_value();
}

}  // namespace velka::runner
