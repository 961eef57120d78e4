#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

#include "state/hook_event.hpp"

namespace velka::state {

// The presses and releases of the mouse buttons that Velka sends itself. The buttons' state shows
// them as it shows the operator's; only the hooks could tell them apart, by their tag.
class OwnButtons {
public:
    // Before one event of `button`'s is sent.
    void sending(MouseButton button, bool down) {
        auto& own = of(button);
        own.busy.fetch_add(1);
        own.holds.store(down);
        own.number.fetch_add(1);
    }

    // Once it has been sent: the buttons' state shows it by the time that SendInput returns.
    void sent(MouseButton button) { of(button).busy.fetch_sub(1); }

    // The state of `button` that `read` gives, when it is the operator's doing; none while Velka
    // is sending an event of the button's, or holds it down itself.
    std::optional<bool> operators_state(MouseButton button, const std::function<bool()>& read) {
        auto& own = of(button);
        const auto number = own.number.load();
        const bool busy = own.busy.load() > 0;
        const bool holds = own.holds.load();
        const bool down = read();
        // One sent meanwhile may or may not be in what `read` gave.
        if (busy || own.number.load() != number || (holds && down)) return std::nullopt;
        return down;
    }

private:
    struct Own {
        std::atomic<int> busy = 0;
        std::atomic<bool> holds = false;
        std::atomic<std::uint64_t> number = 0;  // of the events sent
    };

    Own& of(MouseButton button) { return buttons_.at(static_cast<std::size_t>(button)); }

    std::array<Own, 5> buttons_;
};

inline OwnButtons OWN_BUTTONS;

}  // namespace velka::state
