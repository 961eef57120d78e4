#pragma once

#include <array>
#include <cstdint>

namespace velka::hotkey {

// The system must see a key's release exactly when it has seen its press, or it holds the key
// down after the operator has let go of it. So the key block keeps back the release of a press
// that it kept back, wherever the foreground has gone meanwhile, and only that.
class BlockedKeys {
public:
    // Whether the system is to miss this key event. `blocked` tells whether the block applies to
    // the key at this moment; a release does not ask it.
    bool swallows(std::uint32_t vk, bool down, bool blocked);

private:
    enum class Held : std::uint8_t { No, KeptBack, Seen };
    std::array<Held, 256> keys_{};
};

}  // namespace velka::hotkey
