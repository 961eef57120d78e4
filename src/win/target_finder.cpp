#include "win/target_finder.hpp"

#include "base/text.hpp"
#include "win/window.hpp"

namespace velka::win {
namespace {

bool is_target_main_window(HWND window) {
    if (!IsWindowVisible(window)) return false;
    const std::string title = os::window_title(window);
    return contains(title, "Velka") && contains(title, "软件") &&
           equals_ignore_case(process_image_name(os::window_process_id(window)), "Panelorix.exe");
}

}  // namespace

HWND TargetFinder::find_target_window(HWND engine_target) {
    HWND window = engine_target;
    if (!IsWindow(window)) window = cached_;
    if (!IsWindow(window)) window = search_target_window();
    if (window != nullptr) cached_ = window;
    return window;
}

HWND search_target_window() {
    return os::find_top_level_window(is_target_main_window);
}

}  // namespace velka::win
