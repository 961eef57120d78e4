#pragma once

#include <windows.h>

#include <cstdint>
#include <variant>

// What the low-level hooks report of the operator's input.
namespace velka::state {

enum class MouseButton : std::uint8_t { Left, Right, Middle, X1, X2 };

// The buttons that can qualify a hotkey.
inline constexpr MouseButton MAIN_BUTTONS[] = {MouseButton::Left, MouseButton::Right,
                                               MouseButton::Middle};

// Whom a key or a button edge was meant for, as the hooks judged it when it happened: a key and a
// release by the window in front, a press by the top-level window under the pointer, which the
// press brings to the front. However late a handler takes it, it decides by this.
enum class Recipient : std::uint8_t {
    Elsewhere,  // another program, or no window
    Target,     // the target, or what stands in front of it for Velka: an input box, the ring
    Velka,      // a window where the operator is at work in Velka: a page, a message box, a menu
};

// A set of the main buttons.
class HeldButtons {
public:
    void add(MouseButton button) { bits_ |= bit(button); }
    [[nodiscard]] bool has(MouseButton button) const { return (bits_ & bit(button)) != 0; }
    [[nodiscard]] bool any() const { return bits_ != 0; }

private:
    static std::uint8_t bit(MouseButton button) {
        return static_cast<std::uint8_t>(1U << static_cast<unsigned>(button));
    }

    std::uint8_t bits_ = 0;
};

struct KeyHookEvent {
    bool down = false;
    std::uint32_t vk = 0;
    std::uint32_t time = 0;  // the system's tick count
    bool kept_back = false;  // the hooks kept it from every window
    // Only a key that Velka may take is judged; one that is not counts as meant for nobody.
    bool judged = false;
    Recipient recipient = Recipient::Elsewhere;
    // Of a press that is judged: the main buttons that the operator held as it went down, which
    // make it a chord however late it is matched.
    HeldButtons buttons;
};

struct MouseHookEvent {
    MouseButton button = MouseButton::Left;
    bool down = false;
    Recipient recipient = Recipient::Elsewhere;
};

using HookEvent = std::variant<KeyHookEvent, MouseHookEvent>;

}  // namespace velka::state
