// What Velka is measured against. With no argument, a program that only waits for messages; with
// "pass", a keyboard hook that lets everything through; with "answer", one that answers O with a
// tagged key from a worker thread.

#include <windows.h>

#include <string_view>
#include <thread>

#include "base/log.hpp"

namespace {

HANDLE pressed = nullptr;

LRESULT CALLBACK on_key(int code, WPARAM message, LPARAM data) {
    if (pressed != nullptr && message == WM_KEYDOWN &&
        reinterpret_cast<KBDLLHOOKSTRUCT*>(data)->vkCode == 'O') {
        SetEvent(pressed);
    }
    return CallNextHookEx(nullptr, code, message, data);
}

void answer_presses() {
    while (WaitForSingleObject(pressed, INFINITE) == WAIT_OBJECT_0) {
        keybd_event('K', 0, 0, 1);
        keybd_event('K', 0, KEYEVENTF_KEYUP, 1);
    }
}

}  // namespace

int wmain(int count, wchar_t** arguments) {
    if (count > 1 && arguments[1] == std::wstring_view(L"answer")) {
        pressed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        std::thread(answer_presses).detach();
    }
    if (count > 1) SetWindowsHookExW(WH_KEYBOARD_LL, on_key, nullptr, 0);
    MSG message{};
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    velka::print_line("ready");
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    }
    return 0;
}
