#include "win/recipient.hpp"

#include <array>

#include "os/window_info.hpp"
#include "state/flags.hpp"

namespace velka::win {
namespace {

using state::Recipient;

bool is_input_box(HWND window) {
    std::array<char, 32> name{};
    const int length = GetClassNameA(window, name.data(), static_cast<int>(name.size()));
    return std::string_view(name.data(), length) == INPUT_BOX_CLASS;
}

}  // namespace

Recipient recipient_of_window(HWND window) {
    HWND top_level = GetAncestor(window, GA_ROOT);
    if (top_level == nullptr) return Recipient::Elsewhere;
    // A window whose process is gone is nobody's, also while the target's is gone too.
    const DWORD process = os::window_process_id(top_level);
    if (process == 0) return Recipient::Elsewhere;
    if (process == GetCurrentProcessId()) {
        return is_input_box(top_level) ? Recipient::Target : Recipient::Velka;
    }
    if (os::owned_by_this_program(top_level)) return Recipient::Velka;
    HWND target = state::TARGET_HWND;
    const bool targets =
        target != nullptr && (top_level == target || process == os::window_process_id(target));
    const bool ring = process == state::RING_PROCESS_ID;
    return targets || ring ? Recipient::Target : Recipient::Elsewhere;
}

Recipient recipient_of_key() {
    return recipient_of_window(GetForegroundWindow());
}

Recipient recipient_of_press(POINT point) {
    return recipient_of_window(WindowFromPoint(point));
}

}  // namespace velka::win
