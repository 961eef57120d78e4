#pragma once

#include <windows.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

#include "state/hook_event.hpp"

namespace velka::state {

// The presses and releases of the mouse buttons as the hooks see them, Velka's own by their tag.
// The buttons' state shows Velka's events as it shows the operator's, and only once the hooks have
// seen them; so a poll of that state asks here whose doing a change was, and what the hooks judged
// of the operator's.
class ButtonEdges {
public:
    // Before one event of `button`'s is sent.
    void sending(MouseButton button) {
        auto& edges = of(button);
        edges.sent_at_ms.store(GetTickCount64());
        edges.sending.fetch_add(1);
    }

    // By the hooks, for every edge, as they see it; `own` for a tagged one.
    void seen(MouseButton button, bool down, bool own, Recipient recipient) {
        auto& edges = of(button);
        if (own) edges.seen_own.fetch_add(1);
        edges.latest.store(Latest{.known = true, .down = down, .own = own, .recipient = recipient});
        edges.count.fetch_add(1);
    }

    // The state of `button` that `read` gives, when it is the operator's doing; none while one of
    // Velka's events is on its way, or that state does not show it yet, or Velka holds the button.
    std::optional<bool> operators_state(MouseButton button, const std::function<bool()>& read) {
        auto& edges = of(button);
        const auto count = edges.count.load();
        const auto latest = edges.latest.load();
        const bool on_its_way = edges.sending.load() != edges.seen_own.load() &&
                                GetTickCount64() - edges.sent_at_ms.load() < LONGEST_UNSEEN_MS;
        const bool down = read();
        if (on_its_way || edges.count.load() != count) return std::nullopt;
        if (latest.own && (latest.down || down)) return std::nullopt;
        return down;
    }

    // What the hooks judged of the operator's latest edge of `button`, when it went that way.
    [[nodiscard]] std::optional<Recipient> recipient_of(MouseButton button, bool down) const {
        const auto latest = of(button).latest.load();
        if (!latest.known || latest.own || latest.down != down) return std::nullopt;
        return latest.recipient;
    }

private:
    // After this, an event that the hooks never saw, as when the system removed them, counts as
    // shown in the state.
    static constexpr std::uint64_t LONGEST_UNSEEN_MS = 500;

    struct Latest {
        bool known = false;
        bool down = false;
        bool own = false;
        Recipient recipient = Recipient::Elsewhere;
    };
    struct Edges {
        std::atomic<std::uint64_t> sending = 0;  // Velka's events, counted as they are sent
        std::atomic<std::uint64_t> seen_own = 0;
        std::atomic<std::uint64_t> sent_at_ms = 0;
        std::atomic<Latest> latest;
        std::atomic<std::uint64_t> count = 0;  // of the edges seen
    };

    Edges& of(MouseButton button) { return buttons_.at(static_cast<std::size_t>(button)); }
    [[nodiscard]] const Edges& of(MouseButton button) const {
        return buttons_.at(static_cast<std::size_t>(button));
    }

    std::array<Edges, 5> buttons_;
};

inline ButtonEdges BUTTON_EDGES;

}  // namespace velka::state
