#include "os/window.hpp"

#include <vector>

#include <gtest/gtest.h>

namespace velka::os {
namespace {

// The loops of the system call the thread's message filters as they wait; this one ends each
// loop at once with Esc, and after a while whatever loop does not call it.
std::vector<int> LOOPS_ENTERED;

LRESULT CALLBACK note_loop(int code, WPARAM wparam, LPARAM lparam) {
    if (code >= 0) {
        LOOPS_ENTERED.push_back(code);
        PostMessageW(reinterpret_cast<const MSG*>(lparam)->hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

bool enters_a_loop(HWND window) {
    LOOPS_ENTERED.clear();
    SetTimer(window, 1, 3000, [](HWND timed, UINT, UINT_PTR, DWORD) {
        PostMessageW(timed, WM_KEYDOWN, VK_ESCAPE, 0);
    });
    PostMessageW(window, WM_SYSCOMMAND, SC_MOVE, 0);
    PostMessageW(window, WM_SYSCOMMAND, SC_KEYMENU, ' ');
    pump_messages();
    KillTimer(window, 1);
    return !LOOPS_ENTERED.empty();
}

HWND make_edit_window() {
    return CreateWindowExW(0, L"EDIT", L"", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 10, 10,
                           200, 60, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

TEST(WindowsMadeHere, AreKeptOutOfTheLoopsOfTheSystemWhateverTheirClass) {
    const WindowHook filter(
        SetWindowsHookExW(WH_MSGFILTER, note_loop, nullptr, GetCurrentThreadId()));
    ASSERT_TRUE(filter);
    {
        const auto guard = guard_windows_made_here();
        ASSERT_TRUE(guard);
        HWND guarded = make_edit_window();
        ASSERT_TRUE(guarded);
        EXPECT_FALSE(enters_a_loop(guarded));
        DestroyWindow(guarded);
    }
    HWND plain = make_edit_window();
    ASSERT_TRUE(plain);
    EXPECT_TRUE(enters_a_loop(plain)) << "made after the guard was dropped";
    DestroyWindow(plain);
}

}  // namespace
}  // namespace velka::os
