#include "actions/mouse_block.hpp"

#include <mutex>

#include "base/signal.hpp"
#include "state/flags.hpp"

namespace velka::actions {
namespace {

// Keeps the three cells consistent among their writers. The hook only reads the flag.
constinit Signal::Mutex BLOCK_MUTEX;

template <typename Condition>
bool lift_if(Condition condition) {
    const std::lock_guard lock(BLOCK_MUTEX);
    if (!state::MOUSE_BLOCK_ACTIVE || !condition()) return false;
    state::MOUSE_BLOCK_ACTIVE = false;
    state::MOUSE_BLOCK_DEADLINE_MS = 0;
    return true;
}

// 0 when another holds it and it is not to be taken over.
std::uint64_t take_block(std::optional<Millis> limit, BlockTaking taking) {
    const std::lock_guard lock(BLOCK_MUTEX);
    if (taking == BlockTaking::OnlyIfFree && state::MOUSE_BLOCK_ACTIVE) return 0;
    state::MOUSE_BLOCK_DEADLINE_MS = limit ? monotonic_ms() + limit->count() : 0;
    state::MOUSE_BLOCK_ACTIVE = true;
    return ++state::MOUSE_BLOCK_TOKEN;
}

}  // namespace

MouseBlock::MouseBlock(std::optional<Millis> limit, BlockTaking taking)
    : token_(take_block(limit, taking)) {}

bool MouseBlock::release() const {
    return held() && lift_if([this] { return state::MOUSE_BLOCK_TOKEN == token_; });
}

bool lift_mouse_block() {
    return lift_if([] { return true; });
}

bool lift_overdue_mouse_block() {
    return lift_if([] {
        const std::uint64_t deadline = state::MOUSE_BLOCK_DEADLINE_MS;
        return deadline != 0 && monotonic_ms() >= deadline;
    });
}

}  // namespace velka::actions
