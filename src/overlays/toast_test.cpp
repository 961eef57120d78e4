#include "overlays/toast.hpp"

#include <set>

#include "os/window_info.hpp"
#include "overlays/layout.hpp"
#include "tests/rig/wait.hpp"

namespace velka::overlays {
namespace {

std::set<LONG> toast_tops() {
    std::set<LONG> tops;
    for (HWND window : os::top_level_windows()) {
        if (!IsWindowVisible(window) || os::window_class(window) != "VelkaToast") continue;
        if (const auto rect = os::window_rect(window)) tops.insert(rect->top);
    }
    return tops;
}

TEST(Toast, ThoseOfOneMomentStackAndThenGo) {
    using enum ToastKind;
    for (const auto kind : {Info, Success, Warning, Error}) show_toast("标题", "正文", kind, 5s);
    ASSERT_BECOMES(toast_tops().size(), 4U);
    const LONG first = *toast_tops().begin();
    EXPECT_EQ(first, GetSystemMetrics(SM_CYSCREEN) * 9 / 20 - TOAST_HEIGHT / 2);
    EXPECT_EQ(toast_tops(), (std::set{first, first + 102, first + 204, first + 306}));
    EXPECT_SOON(toast_tops().empty());
}

}  // namespace
}  // namespace velka::overlays
