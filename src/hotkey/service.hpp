#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "base/channel.hpp"
#include "base/result.hpp"
#include "base/shared.hpp"
#include "hotkey/binding.hpp"
#include "hotkey/hit.hpp"
#include "state/hook_event.hpp"

namespace velka::hotkey {

// Filled at start-up and replaced by every reload.
struct HotkeyTables {
    Snapshot<HotkeyTable> bindings;  // of hotkeys.json
    Snapshot<HotkeyTable> actions;   // of the saved actions' own files; these come first

    // Each also tells the hooks which keys are bound now.
    void set_bindings(HotkeyTable table);
    void set_actions(HotkeyTable table);
};

// Asked on `velka-hotkey` as a key is matched, for the hits whose function minds text fields:
// whether the keyboard focus is in one. The handler may take the hit when the focus has moved on.
struct FocusQuestion {
    std::function<bool(const HotkeyHit& hit)> minds_fields;
    std::function<std::optional<bool>()> in_text_field;  // nothing where it cannot be judged
};

// Starts `velka-hotkey`, which turns key presses into hits until either channel closes.
Result<> start_hotkey_service(Receiver<state::HookEvent> events,
                              std::shared_ptr<const HotkeyTables> tables, FocusQuestion focus,
                              Sender<HotkeyHit> hits);

}  // namespace velka::hotkey
