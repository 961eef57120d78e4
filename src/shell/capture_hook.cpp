#include "shell/capture_hook.hpp"

#include <algorithm>

#include "base/log.hpp"
#include "base/signal.hpp"
#include "base/thread.hpp"
#include "hotkey/binding.hpp"
#include "os/window.hpp"
#include "os/window_info.hpp"
#include "win/input.hpp"

namespace velka::shell {
namespace {

// Installing two hooks takes a moment; past this the operator would see a frozen window.
constexpr auto INSTALL_LIMIT = 2s;

struct Button {
    WPARAM down;
    WPARAM up;
    std::string_view name;
};

constexpr Button BUTTONS[] = {
    {WM_LBUTTONDOWN, WM_LBUTTONUP, "left"},
    {WM_RBUTTONDOWN, WM_RBUTTONUP, "right"},
    {WM_MBUTTONDOWN, WM_MBUTTONUP, "middle"},
};

bool is_down(int key) {
    return GetAsyncKeyState(key) < 0;
}

std::string held_modifiers() {
    std::string text;
    if (is_down(VK_CONTROL)) text += "ctrl+";
    if (is_down(VK_SHIFT)) text += "shift+";
    if (is_down(VK_MENU)) text += "alt+";
    if (is_down(VK_LWIN) || is_down(VK_RWIN)) text += "win+";
    return text;
}

// The top-level window at a point; null when it is ours.
HWND foreign_window_at(POINT point) {
    HWND window = GetAncestor(WindowFromPoint(point), GA_ROOT);
    return os::belongs_to_this_program(window) ? nullptr : window;
}

}  // namespace

// Settles whether the hook thread is the one in service: it says so once its hooks are in, unless
// enable has given up waiting first, and then it ends.
struct CaptureHook::Handshake {
    Signal::Mutex mutex;
    Signal changed;
    std::optional<DWORD> thread_id;
    bool settled = false;
    bool reported = false;  // in time, whether the hooks went in or not

    // False when it came too late.
    bool report(std::optional<DWORD> id) {
        bool taken = false;
        {
            const std::lock_guard lock(mutex);
            taken = !settled;
            settled = true;
            if (taken) {
                thread_id = id;
                reported = true;
            }
        }
        changed.notify_all();
        return taken && id;
    }

    // Nothing when the hooks failed or did not report in time; then `reported` tells which.
    std::optional<DWORD> wait_for_report() {
        const std::lock_guard lock(mutex);
        changed.wait_until(mutex, Clock::now() + INSTALL_LIMIT, [this] { return settled; });
        settled = true;
        return thread_id;
    }
};

// The hooks and what they remember between events; all on the hooks' thread.
class CaptureHook::Session {
public:
    // Reports the thread's id once the hooks are in, then runs until WM_QUIT.
    static void run(CaptureHook& owner, const Listener& listener, Handshake& handshake) {
        Session session(owner, listener);
        current_ = &session;
        using Hook = os::Owned<HHOOK, UnhookWindowsHookEx>;
        HMODULE program = GetModuleHandleW(nullptr);
        const Hook keys(SetWindowsHookExW(WH_KEYBOARD_LL, procedure<KBDLLHOOKSTRUCT>, program, 0));
        const Hook mouse(SetWindowsHookExW(WH_MOUSE_LL, procedure<MSLLHOOKSTRUCT>, program, 0));
        if (!keys || !mouse) {
            handshake.report(std::nullopt);
            return;
        }
        os::pump_messages();  // makes the queue that WM_QUIT is posted to
        if (handshake.report(GetCurrentThreadId())) os::run_message_loop();
    }

private:
    Session(CaptureHook& owner, const Listener& listener) : owner_(owner), listener_(listener) {}

    template <typename Event>
    static LRESULT CALLBACK procedure(int code, WPARAM message, LPARAM lparam) {
        const auto* event = reinterpret_cast<const Event*>(lparam);
        bool captured = false;
        if (code == HC_ACTION && event->dwExtraInfo != win::INJECTED_INPUT_TAG) {
            run_guarded("capture_hook", [&] { captured = current_->capture(message, *event); });
        }
        return captured ? 1 : CallNextHookEx(nullptr, code, message, lparam);
    }

    bool capture(WPARAM message, const KBDLLHOOKSTRUCT& event) const {
        if (message != WM_KEYDOWN && message != WM_SYSKEYDOWN) return false;
        if (owner_.hotkey_capture_) return capture_hotkey(event.vkCode);
        if (!owner_.click_capture_ || event.vkCode != VK_ESCAPE) return false;
        listener_.on_click_cancelled();
        return true;
    }

    bool capture_hotkey(DWORD key) const {
        if (key == VK_ESCAPE) {
            owner_.set_hotkey_capture(false);
            listener_.on_hotkey_event("hotkey-capture-cancelled", nullptr);
            return true;
        }
        // The other modifiers arrive as their left and right forms, which have no names.
        const auto name = key == VK_LWIN ? std::nullopt : hotkey::key_name(key);
        if (!name) return false;
        const auto button = held_ != nullptr ? fmt::format("{}+", held_->name) : "";
        listener_.on_hotkey_event("hotkey-captured", button + held_modifiers() + *name);
        return true;
    }

    // A press that was captured takes its release with it, whatever has changed in between.
    bool capture(WPARAM message, const MSLLHOOKSTRUCT& event) {
        if (held_ != nullptr && message == held_->up) {
            held_ = nullptr;
            if (const auto click = std::exchange(click_, std::nullopt)) listener_.on_click(*click);
            return true;
        }
        const auto* button = std::ranges::find(BUTTONS, message, &Button::down);
        if (button == std::end(BUTTONS) || held_ != nullptr) return false;
        const bool for_hotkey = owner_.hotkey_capture_;
        if (!for_hotkey && !(owner_.click_capture_ && message == WM_LBUTTONDOWN)) return false;
        HWND window = foreign_window_at(event.pt);
        if (window == nullptr) return false;

        held_ = button;
        if (for_hotkey) {
            listener_.on_hotkey_event("hotkey-mouse-captured", {{"button", button->name}});
        } else {
            click_ = {.screen = event.pt, .client = event.pt, .window = window};
            ScreenToClient(window, &click_->client);
        }
        return true;
    }

    static inline thread_local Session* current_ = nullptr;

    CaptureHook& owner_;
    const Listener& listener_;
    const Button* held_ = nullptr;
    std::optional<CapturedClick> click_;
};

void CaptureHook::enable(Listener listener) {
    if (thread_.joinable()) return;
    const auto handshake = std::make_shared<Handshake>();
    auto thread =
        OwnedThread::start("velka-capture-hook", [this, listener = std::move(listener), handshake] {
            Session::run(*this, listener, *handshake);
        });
    const auto thread_id = thread ? handshake->wait_for_report() : std::nullopt;
    if (!thread_id) {
        // One that failed ends at once. One that is late ends by itself, once it learns that it
        // is not wanted.
        if (thread && handshake->reported) {
            thread->join();
        } else if (thread) {
            thread->join_or_let_go();
        }
        log_line("[capture_hook] enable 失败（装钩子超时或失败）");
        return;
    }
    thread_ = std::move(*thread);
    thread_id_ = *thread_id;
    log_line("[capture_hook] enable 完成 (tid={})", thread_id_);
}

void CaptureHook::disable() {
    if (!thread_.joinable()) return;
    hotkey_capture_ = false;
    PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
    log_line("[capture_hook] 已请求卸载 (tid={})", thread_id_);
    thread_.join();
    log_line("[capture_hook] disable 完成");
}

void CaptureHook::set_hotkey_capture(bool on) {
    hotkey_capture_ = on;
    log_line("[hotkey_capture] {}捕获模式", on ? "进入" : "退出");
}

}  // namespace velka::shell
