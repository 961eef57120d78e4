#pragma once

#include <string_view>

#include "hotkey/hit.hpp"
#include "runner/handlers/context.hpp"
#include "runner/handlers/hotkey_rules.hpp"

// Everything that a hotkey can be bound to, as the rows of one table.
namespace velka::runner {

struct HotkeyCall {
    const hotkey::HotkeyHit& hit;
    const HotkeyContext& context;
    OpenInputBox& box;
    bool in_own_window = false;  // asked only for the functions that act beyond Velka
};

// Whether the keys and buttons that made the hotkey are let go before the function runs.
enum class HeldInput { Kept, Released };

struct HotkeyFunction {
    // One function name, or a test for a family of them.
    struct Names {
        constexpr Names(const char* name) : name(name) {}
        constexpr Names(bool (*test)(std::string_view function)) : test(test) {}

        std::string_view name;
        bool (*test)(std::string_view function) = nullptr;
    };

    Names names;
    void (*run)(const HotkeyCall& call);
    HotkeyGuard guard = HotkeyGuard::BlocksKeys;
    HeldInput held_input = HeldInput::Kept;
    Reach reach = Reach::Target;
};

// For a hotkey pressed in a window of Velka's, which is not meant for the target.
void leave_to_own_window(const hotkey::HotkeyHit& hit);

// The first row that claims the name. The last one claims every name and only logs it.
const HotkeyFunction& find_hotkey_function(std::string_view function);

}  // namespace velka::runner
