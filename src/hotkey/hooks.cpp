#include "hotkey/hooks.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <optional>
#include <string_view>

#include "base/shared.hpp"
#include "base/thread.hpp"
#include "hotkey/blocked_keys.hpp"
#include "hotkey/matcher.hpp"
#include "os/handle.hpp"
#include "state/button_edges.hpp"
#include "state/flags.hpp"
#include "state/held_input.hpp"
#include "win/input.hpp"
#include "win/recipient.hpp"

// Windows silently removes a hook that answers slowly. So the procedures only read flags and queue,
// and each rule asks the system only after its cheap tests have passed.
namespace velka::hotkey {
namespace {

using state::HookEvent;
using state::MouseButton;
using Hook = os::Owned<HHOOK, UnhookWindowsHookEx>;

constexpr auto READY_TIMEOUT = 2s;
constexpr LRESULT SWALLOW = 1;
// With a mouse button these are hotkeys, and the target has shortcuts of its own on them.
constexpr std::string_view DOUBLE_TRIGGER_LETTERS = "ACDEFQSWXZ";

OnceSlot<Sender<HookEvent>> HOOK_SENDER;
// KEY_BLOCK_SET is in force, and X1 and Alt+right are kept from the target.
std::atomic<bool> INTERCEPT_ENABLED = false;
std::array<std::atomic<bool>, 256> KEY_BLOCK_SET;
// Only the hook thread, which runs both procedures, touches it.
BlockedKeys BLOCKED_KEYS;

// The main buttons down as the hooks were installed. Only the hook thread touches it.
state::HeldButtons HELD_BEFORE_HOOKS;

// Keys that some binding names, of any table; set by the hotkey side as its tables change.
std::array<std::atomic<bool>, 256> BOUND_KEYS;

void report(const HookEvent& event) {
    HOOK_SENDER.get()->send(event);
}

// Each question is a round trip to the window system, which every key would pay: the window in
// front is asked at most once per event, and only where the event needs it.
class Front {
public:
    HWND window() {
        if (!asked_) window_ = GetForegroundWindow();
        asked_ = true;
        return window_;
    }

    bool is_target() {
        const HWND target = state::TARGET_HWND;
        return target && target == window();
    }

    state::Recipient recipient() { return win::recipient_of_window(window()); }

private:
    bool asked_ = false;
    HWND window_ = nullptr;
};

// The main buttons that the operator holds as a key goes down, by the edges that the hooks saw in
// order with the keys: however late the key is matched, a button pressed after it makes it no
// chord, and one let go after it still does. A button that Velka itself holds, for a click or a
// drag of its own, makes none either: the operator holds nothing then. One whose edges the hooks
// never saw counts as it was when they were installed. A button that they take for held is asked
// of the system as well, at this moment, so that a release that they missed, as on the lock
// screen, leaves no chord behind: typing, with no button held, asks nothing.
class HeldAtKey {
public:
    state::HeldButtons buttons() {
        if (asked_) return buttons_;
        asked_ = true;
        for (const auto button : state::MAIN_BUTTONS) {
            const auto held = state::BUTTON_EDGES.operator_holds(button);
            if (held.value_or(HELD_BEFORE_HOOKS.has(button)) && state::is_button_down(button))
                buttons_.add(button);
        }
        return buttons_;
    }

private:
    bool asked_ = false;
    state::HeldButtons buttons_;
};

bool operator_holds_a_button() {
    constexpr MouseButton BUTTONS[] = {MouseButton::Left, MouseButton::Right, MouseButton::Middle,
                                       MouseButton::X1, MouseButton::X2};
    return std::ranges::any_of(
        BUTTONS, [](MouseButton button) { return state::BUTTON_EDGES.held_by_operator(button); });
}

// Whether a binding, the digit capture, the key block or a gesture of a held button may take the
// key; only then is it judged whom it was meant for. A release only matters to the gestures.
bool may_be_taken(DWORD vk, bool down) {
    if (vk >= BOUND_KEYS.size()) return false;
    if (operator_holds_a_button()) return true;
    if (!down) return false;
    return BOUND_KEYS[vk] || (INTERCEPT_ENABLED && KEY_BLOCK_SET[vk]) ||
           (state::DIGIT_CAPTURE_ACTIVE && digit_of(vk));
}

std::optional<state::MouseHookEvent> button_event(WPARAM message, const MSLLHOOKSTRUCT& data) {
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        return {{MouseButton::Left, message == WM_LBUTTONDOWN}};
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        return {{MouseButton::Right, message == WM_RBUTTONDOWN}};
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        return {{MouseButton::Middle, message == WM_MBUTTONDOWN}};
    case WM_XBUTTONDOWN:
    case WM_XBUTTONUP:
        if (HIWORD(data.mouseData) == XBUTTON1)
            return {{MouseButton::X1, message == WM_XBUTTONDOWN}};
        if (HIWORD(data.mouseData) == XBUTTON2)
            return {{MouseButton::X2, message == WM_XBUTTONDOWN}};
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// A press that is kept from the target is one that it was meant for, so that its gesture acts.
bool is_intercepted(const state::MouseHookEvent& event, Front& front) {
    if (!event.down || !INTERCEPT_ENABLED || event.recipient != state::Recipient::Target) {
        return false;
    }
    const bool ours = event.button == MouseButton::X1 ||
                      (event.button == MouseButton::Right && state::is_alt_down());
    return ours && front.is_target();
}

// Each `take` reports its event, and is true when no window is to get it. That is decided first:
// once the event is reported, its handler may let go of keys and buttons or change the foreground.
// Whom the event is meant for is judged here, once, as it happens.
bool take_mouse_event(WPARAM message, const MSLLHOOKSTRUCT& data) {
    if (message == WM_MOUSEMOVE) {
        return state::MOUSE_BLOCK_ACTIVE &&
               (data.flags & (LLMHF_INJECTED | LLMHF_LOWER_IL_INJECTED)) == 0;
    }
    auto event = button_event(message, data);
    if (!event) return false;
    if (data.dwExtraInfo == win::INJECTED_INPUT_TAG) {
        state::BUTTON_EDGES.seen(event->button, event->down, true, state::Recipient::Elsewhere,
                                 data.time);
        return false;
    }
    Front front;
    event->recipient = event->down ? win::recipient_of_press(data.pt) : front.recipient();
    state::BUTTON_EDGES.seen(event->button, event->down, false, event->recipient, data.time);
    const bool intercepted = is_intercepted(*event, front);
    report(*event);
    return intercepted;
}

bool would_trigger_twice(DWORD vk, HeldAtKey& held, Front& front) {
    const bool guarded =
        vk == VK_MENU || std::ranges::count(DOUBLE_TRIGGER_LETTERS, static_cast<int>(vk)) > 0;
    return guarded && held.buttons().any() && front.is_target();
}

// While a page of the shell pauses the hotkeys, a captured digit gives no hit. Kept back, it would
// be lost, so it is left to the window in front.
bool stands_for_nothing(DWORD vk) {
    return state::HOTKEYS_PAUSED && state::DIGIT_CAPTURE_ACTIVE && digit_of(vk);
}

// A key that nothing of Velka's may take is passed on unjudged, and costs no question.
bool take_key_event(WPARAM message, const KBDLLHOOKSTRUCT& data) {
    if (data.dwExtraInfo == win::INJECTED_INPUT_TAG) return false;
    const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    const DWORD vk = data.vkCode;
    Front front;
    HeldAtKey held;
    const bool twice = down && would_trigger_twice(vk, held, front);
    const auto blocked = [vk, &front] {
        return INTERCEPT_ENABLED && vk < KEY_BLOCK_SET.size() && KEY_BLOCK_SET[vk] &&
               !stands_for_nothing(vk) && front.is_target();
    };
    const bool swallowed = twice || BLOCKED_KEYS.swallows(vk, down, down && blocked());
    state::KeyHookEvent event{.down = down, .vk = vk, .time = data.time, .kept_back = swallowed};
    if (swallowed || may_be_taken(vk, down)) {
        event.judged = true;
        event.recipient = front.recipient();
        if (down) event.buttons = held.buttons();
    }
    report(event);
    return swallowed;
}

template <typename Data, bool (*Take)(WPARAM, const Data&)>
LRESULT CALLBACK hook_proc(int code, WPARAM message, LPARAM data) {
    bool swallow = false;
    if (code >= 0) {
        run_guarded("velka-hook",
                    [&] { swallow = Take(message, *reinterpret_cast<const Data*>(data)); });
    }
    return swallow ? SWALLOW : CallNextHookEx(nullptr, code, message, data);
}

struct Hooks {
    Hook mouse;
    Hook keyboard;
};

Result<Hooks> install_hooks() {
    Hooks hooks;
    hooks.mouse.reset(
        SetWindowsHookExW(WH_MOUSE_LL, hook_proc<MSLLHOOKSTRUCT, take_mouse_event>, nullptr, 0));
    if (!hooks.mouse) return fail("装鼠标钩子失败: {}", os::error_text());
    hooks.keyboard.reset(
        SetWindowsHookExW(WH_KEYBOARD_LL, hook_proc<KBDLLHOOKSTRUCT, take_key_event>, nullptr, 0));
    if (!hooks.keyboard) return fail("装键盘钩子失败: {}", os::error_text());
    return hooks;
}

void hook_thread_main(const Sender<Result<DWORD>>& ready) {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    // Makes the message queue, so that an early WM_QUIT is not lost.
    MSG message;
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);

    const auto hooks = install_hooks();
    if (!hooks) {
        print_error("[velka-hook] 线程退出异常: {}", hooks.error());
        ready.send(fail(hooks.error()));
        return;
    }
    // The procedures run only from inside the wait below: every edge that they see comes after.
    for (const auto button : state::MAIN_BUTTONS) {
        if (state::is_button_down(button)) HELD_BEFORE_HOOKS.add(button);
    }
    if (!ready.send(GetCurrentThreadId())) return;
    // The system calls the hook procedures from inside this wait.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    }
}

void hotkey_dispatch_loop(const Receiver<HookEvent>& events, const Sender<HookEvent>& mouse_side,
                          const Sender<HookEvent>& hotkey_side) {
    while (const auto event = events.receive()) {
        // Not on the hooks' own thread, which must answer at once.
        const auto* const key = std::get_if<state::KeyHookEvent>(&*event);
        if (key && key->down && key->kept_back)
            state::log_debug("[钩子] 拦下 vk=0x{:02X}", key->vk);
        mouse_side.send(*event);
        hotkey_side.send(*event);
    }
}

}  // namespace

HookManager::HookManager(OwnedThread thread, DWORD thread_id)
    : thread_(std::move(thread)), thread_id_(thread_id) {}

// A thread that cannot be told to end is waited for only once it has ended by itself.
HookManager::~HookManager() {
    if (PostThreadMessageW(thread_id_, WM_QUIT, 0, 0)) {
        thread_.join();
    } else {
        thread_.join_or_let_go();
    }
}

Result<std::unique_ptr<HookManager>> start_hook_manager(Sender<HookEvent> events) {
    if (!HOOK_SENDER.set(std::move(events))) return fail("HookManager 已经启动过");

    auto ready = make_channel<Result<DWORD>>();
    auto thread = OwnedThread::start(
        "velka-hook", [sender = std::move(ready.sender)] { hook_thread_main(sender); });
    if (!thread) return fail("启动钩子线程失败: {}", thread.error().detail);

    const auto thread_id = ready.receiver.receive_for(READY_TIMEOUT);
    if (!thread_id) {
        // One that is late finds nobody to report to, and ends by itself.
        thread->join_or_let_go();
        return fail("钩子线程启动超时");
    }
    if (!*thread_id) return fail(thread_id->error());
    return std::make_unique<HookManager>(std::move(*thread), **thread_id);
}

void set_bound_keys(const std::bitset<256>& keys) {
    for (std::size_t vk = 0; vk < BOUND_KEYS.size(); ++vk) BOUND_KEYS[vk] = keys[vk];
}

void apply_intercept_rules(bool hook_mouse_mode) {
    for (auto& blocked : KEY_BLOCK_SET) blocked = false;
    KEY_BLOCK_SET[VK_LWIN] = hook_mouse_mode;
    INTERCEPT_ENABLED = hook_mouse_mode;
    log_line("[启动] 钩子已装（{}）",
             hook_mouse_mode ? "Hook 模式，拦截规则已设" : "Polling 模式，拦截全关");
}

void block_key(std::uint8_t vk) {
    KEY_BLOCK_SET[vk] = true;
}

void unblock_key(std::uint8_t vk) {
    KEY_BLOCK_SET[vk] = false;
}

Result<> start_dispatcher(Receiver<HookEvent> events, Sender<HookEvent> mouse_side,
                          Sender<HookEvent> hotkey_side) {
    const auto started = start_detached(
        "velka-dispatch",
        [events = std::move(events), mouse = std::move(mouse_side),
         hotkeys = std::move(hotkey_side)] { hotkey_dispatch_loop(events, mouse, hotkeys); });
    if (!started) return fail("spawn dispatcher: {}", started.error().detail);
    return {};
}

}  // namespace velka::hotkey
