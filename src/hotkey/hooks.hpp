#pragma once

#include <windows.h>

#include <bitset>
#include <cstdint>
#include <memory>

#include "base/channel.hpp"
#include "base/result.hpp"
#include "base/thread.hpp"
#include "state/hook_event.hpp"

// The system-wide keyboard and mouse hooks. They report every key and button event that is not our
// own, and keep some of them from the target while its main window is in front.
namespace velka::hotkey {

// Owns the thread `velka-hook`; destroying it removes the hooks and waits for that thread.
class HookManager {
public:
    HookManager(OwnedThread thread, DWORD thread_id);
    HookManager(const HookManager&) = delete;
    HookManager& operator=(const HookManager&) = delete;
    ~HookManager();

private:
    OwnedThread thread_;
    DWORD thread_id_;
};

// Once per process. `events` must be unbounded, and stays open until the process ends.
Result<std::unique_ptr<HookManager>> start_hook_manager(Sender<state::HookEvent> events);

// In hook mouse mode the target loses the left Windows key, X1, Alt+right and the keys given to
// `block_key`; in polling mode none of them. Logs which it is.
void apply_intercept_rules(bool hook_mouse_mode);

// The keys that the bindings name, each with its left and right variants; only those, and those
// that a block, the digit capture or a held button may take, are judged as they go down.
void set_bound_keys(const std::bitset<256>& keys);

void block_key(std::uint8_t vk);
void unblock_key(std::uint8_t vk);

// Starts `velka-dispatch`, which copies every hook event to both sides, so that neither can hold up
// the other. Copies for a side whose receiver is gone are dropped.
Result<> start_dispatcher(Receiver<state::HookEvent> events, Sender<state::HookEvent> mouse_side,
                          Sender<state::HookEvent> hotkey_side);

}  // namespace velka::hotkey
