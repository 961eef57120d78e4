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

    // By the hooks, for every edge, as they see it, with the time that its message carries; `own`
    // for a tagged one.
    void seen(MouseButton button, bool down, bool own, Recipient recipient, DWORD time) {
        auto& edges = of(button);
        if (own) edges.seen_own.fetch_add(1);
        edges.latest.store(Latest{.known = true, .down = down, .own = own, .recipient = recipient});
        const auto count = edges.count.load();
        edges.history.at(count % HISTORY_LENGTH).store(history_entry(down, time));
        edges.count.store(count + 1);
    }

    // Whether the release of `button` whose message carries `release_time` is the very next edge
    // after the press at `press_time`, whoever's they were: a window that took the press late may
    // find the button up, or down again, whatever became of this press. None when the hooks never
    // saw that release, as when the system removed them.
    [[nodiscard]] std::optional<bool> released_next(MouseButton button, DWORD press_time,
                                                    DWORD release_time) const {
        const auto& edges = of(button);
        const auto count = edges.count.load();
        const auto oldest = count > HISTORY_LENGTH ? count - HISTORY_LENGTH : 0;
        for (auto index = count; index > oldest; --index) {
            if (edges.history.at((index - 1) % HISTORY_LENGTH).load() !=
                history_entry(false, release_time)) {
                continue;
            }
            if (index - 1 == oldest) return std::nullopt;  // the edge before it is forgotten
            return edges.history.at((index - 2) % HISTORY_LENGTH).load() ==
                   history_entry(true, press_time);
        }
        return std::nullopt;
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

    // Whether the operator's press of `button` is the latest edge that the hooks saw.
    [[nodiscard]] bool held_by_operator(MouseButton button) const {
        return operator_holds(button).value_or(false);
    }

    // The same; none while the hooks have seen no edge of `button`.
    [[nodiscard]] std::optional<bool> operator_holds(MouseButton button) const {
        const auto latest = of(button).latest.load();
        if (!latest.known) return std::nullopt;
        return latest.down && !latest.own;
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
    // Edges of each button kept for released_next: far more than come while a window's thread is
    // busy for a moment.
    static constexpr std::uint64_t HISTORY_LENGTH = 64;

    static std::uint64_t history_entry(bool down, DWORD time) {
        return std::uint64_t{time} << 1U | (down ? 1U : 0U);
    }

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
        // By count: written by the hooks alone, read by any thread.
        std::array<std::atomic<std::uint64_t>, HISTORY_LENGTH> history{};
    };

    Edges& of(MouseButton button) { return buttons_.at(static_cast<std::size_t>(button)); }
    [[nodiscard]] const Edges& of(MouseButton button) const {
        return buttons_.at(static_cast<std::size_t>(button));
    }

    std::array<Edges, 5> buttons_;
};

inline ButtonEdges BUTTON_EDGES;

}  // namespace velka::state
