#pragma once

#include <cstdint>
#include <optional>

#include "base/clock.hpp"

namespace velka::actions {

// How long the mouse is left to settle after a block has ended.
inline constexpr auto MOUSE_UNBLOCK_PAUSE = 100ms;

// Whether a block takes over from another holder, or is taken only while nobody holds one.
enum class BlockTaking { TakeOver, OnlyIfFree };

// While this lives the mouse hook swallows the operator's mouse movement. A newer block takes over
// from an older one, whose end then changes nothing.
class [[nodiscard]] MouseBlock {
public:
    // With a limit, the main loop lifts the block when that time has passed.
    explicit MouseBlock(std::optional<Millis> limit = std::nullopt,
                        BlockTaking taking = BlockTaking::TakeOver);
    MouseBlock(const MouseBlock&) = delete;
    MouseBlock& operator=(const MouseBlock&) = delete;
    ~MouseBlock() { release(); }

    // False for one that found another holder; it changes nothing, neither now nor at its end.
    [[nodiscard]] bool held() const { return token_ != 0; }
    [[nodiscard]] std::uint64_t token() const { return token_; }
    // Ends it early. False when it had been lifted or taken over already.
    bool release() const;

private:
    std::uint64_t token_;
};

// Lifts the block, whoever holds it. False when there was none.
bool lift_mouse_block();
// The same for a block whose limit has passed.
bool lift_overdue_mouse_block();

}  // namespace velka::actions
