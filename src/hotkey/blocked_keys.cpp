#include "hotkey/blocked_keys.hpp"

namespace velka::hotkey {

bool BlockedKeys::swallows(std::uint32_t vk, bool down, bool blocked) {
    if (vk >= keys_.size()) return false;
    Held& held = keys_[vk];
    if (!down) {
        const bool kept_back = held == Held::KeptBack;
        held = Held::No;
        return kept_back;
    }
    // A repeat that the system sees makes the key down there, however its first press went.
    if (!blocked) held = Held::Seen;
    if (blocked && held == Held::No) held = Held::KeptBack;
    return blocked;
}

}  // namespace velka::hotkey
