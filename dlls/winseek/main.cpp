#include <algorithm>
#include <cstring>
#include <span>

#include "base/text.hpp"
#include "dlls/winseek/exports.hpp"
#include "os/window_control.hpp"
#include "os/window_info.hpp"

using namespace velka;

namespace {

using Keywords = std::span<const char* const>;

Keywords keywords(const char* const* list, std::int64_t count) {
    return list != nullptr && count > 0 ? Keywords(list, count) : Keywords();
}

bool matches(std::string_view text, Keywords list) {
    const std::string lower = to_lower(text);
    return std::ranges::any_of(
        list, [&](const char* word) { return word != nullptr && contains(lower, to_lower(word)); });
}

// The window's own thread joins the foreground's input while it asks; a foreground of no thread
// differs too, and the call then simply fails.
bool set_foreground_joined(HWND window) {
    const DWORD own_thread = GetWindowThreadProcessId(window, nullptr);
    const DWORD front_thread = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
    if (own_thread == front_thread) return false;
    AttachThreadInput(own_thread, front_thread, TRUE);
    const bool granted = SetForegroundWindow(window);
    AttachThreadInput(own_thread, front_thread, FALSE);
    return granted;
}

bool is_excluded_by_title(HWND window, Keywords exclude) {
    const std::string title = os::window_title(window);
    return !title.empty() && matches(title, exclude);
}

bool is_same_process(HWND window, HWND main) {
    const DWORD pid = os::window_process_id(main);
    return pid != 0 && os::window_process_id(window) == pid;
}

// Another window of main's process that has a system menu and is not minimised.
bool is_dialog_of(HWND window, HWND main) {
    return window != main && is_same_process(window, main) && !os::is_minimized(window) &&
           os::has_system_menu(window);
}

template <typename Test>
HWND find_hindmost_dialog(HWND main, Test passes) {
    const auto windows = os::top_level_windows();
    const auto found = std::find_if(windows.rbegin(), windows.rend(), [&](HWND window) {
        return IsWindowVisible(window) && is_dialog_of(window, main) && passes(window);
    });
    return found == windows.rend() ? nullptr : *found;
}

// `field` is all zero before.
void copy_if_it_fits(std::string_view text, std::span<char> field) {
    if (text.size() < field.size()) std::ranges::copy(text, field.begin());
}

}  // namespace

HWND find_active_child_window(HWND main, void* /*reserved*/, const char* const* exclude,
                              int exclude_count, const char* const* include,
                              unsigned include_count) noexcept {
    const Keywords excluded = keywords(exclude, exclude_count);
    const Keywords included = keywords(include, include_count);
    return find_hindmost_dialog(main, [&](HWND window) {
        if (is_excluded_by_title(window, excluded)) return false;
        if (matches(os::window_class(window), excluded)) return false;
        const std::string title = os::window_title(window);
        return included.empty() || title.empty() || matches(title, included);
    });
}

HWND find_child_window_background(HWND main, const char* const* exclude,
                                  int exclude_count) noexcept {
    const auto is_allowed = [&](HWND window) {
        return !is_excluded_by_title(window, keywords(exclude, exclude_count));
    };
    HWND front = GetForegroundWindow();
    if (is_dialog_of(front, main) && is_allowed(front)) return front;
    return find_hindmost_dialog(main, is_allowed);
}

HWND find_window_by_title(const char* text) noexcept {
    if (text == nullptr || *text == '\0') return nullptr;
    return os::find_top_level_window([&](HWND window) {
        return IsWindowVisible(window) && matches(os::window_title(window), {&text, 1});
    });
}

int get_window_info(HWND window, WinseekWindowInfo* out) noexcept {
    if (out == nullptr || !IsWindow(window)) return 0;
    std::memset(out, 0, sizeof(*out));
    out->hwnd = window;
    copy_if_it_fits(os::window_title(window), out->title);
    copy_if_it_fits(os::window_class(window), out->class_name);
    out->pid = os::window_process_id(window);
    out->visible = IsWindowVisible(window) != 0;
    out->minimized = os::is_minimized(window);
    return 1;
}

int get_window_fast_info(HWND window, int* pid, int* visible, int* minimized) noexcept {
    if (!IsWindow(window)) return 0;
    *pid = static_cast<int>(os::window_process_id(window));
    *visible = IsWindowVisible(window) != 0;
    *minimized = os::is_minimized(window);
    return 1;
}

DWORD get_process_id(HWND window) noexcept {
    return os::window_process_id(window);
}

void get_window_title(HWND window, char* buffer, int size) noexcept {
    if (buffer == nullptr || size <= 0 || !IsWindow(window)) return;
    buffer[os::window_title(window).copy(buffer, size - 1)] = '\0';
}

int is_window_valid_for_background(HWND window, HWND main) noexcept {
    return IsWindowVisible(window) && !os::is_minimized(window) && is_same_process(window, main);
}

int is_window_valid_extended(HWND window, HWND main, const char* const* exclude,
                             int exclude_count) noexcept {
    return is_window_valid_for_background(window, main) &&
           !is_excluded_by_title(window, keywords(exclude, exclude_count));
}

int check_window_belongs_to_process(HWND window, HWND main, int pid) noexcept {
    if (!IsWindow(window)) return 0;
    if (os::window_process_id(window) == static_cast<DWORD>(pid)) return 1;
    if (window == main) return 2;
    return is_same_process(window, main) ? 3 : 0;
}

int activate_window(HWND window) noexcept {
    if (!IsWindowVisible(window) || os::is_minimized(window)) return 0;
    return SetForegroundWindow(window) || set_foreground_joined(window) ||
           os::set_foreground_after_alt(window);
}

void move_window_to_mouse_right(HWND window) noexcept {
    POINT cursor;
    if (GetCursorPos(&cursor)) os::move_right_of_cursor(window, cursor);
}
