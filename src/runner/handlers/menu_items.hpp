#pragma once

#include <span>
#include <string_view>

namespace velka::actions {
struct MenuItem;
}

// The buttons of the target that a hotkey can be bound to, by function name.
namespace velka::runner {

std::span<const actions::MenuItem> menu_items();

// Null for a name that is not in MENU_ITEMS.
const actions::MenuItem* find_menu_item(std::string_view name);

}  // namespace velka::runner
