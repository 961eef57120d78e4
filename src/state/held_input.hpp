#pragma once

#include <windows.h>

#include "state/hook_event.hpp"

// What is held down at this moment, whoever pressed it and whichever window has the focus.
namespace velka::state {

inline bool is_key_down(int vk) {
    return GetAsyncKeyState(vk) < 0;
}

inline bool is_alt_down() {
    return is_key_down(VK_MENU) || is_key_down(VK_LMENU) || is_key_down(VK_RMENU);
}

inline bool is_button_down(MouseButton button) {
    constexpr int KEYS[] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, VK_XBUTTON1, VK_XBUTTON2};
    return is_key_down(KEYS[static_cast<int>(button)]);
}

}  // namespace velka::state
