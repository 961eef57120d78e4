#pragma once

#include <memory>

#include "overlays/input_mode.hpp"

namespace velka::actions {
class ActionContext;
struct MenuItem;
}  // namespace velka::actions

namespace velka::runner {

// The input box for a texture's name. Submitting it clicks `item`, a row of MENU_ITEMS that opens
// a texture dialog of the target, and pastes the name into that dialog's search.
std::unique_ptr<overlays::InputMode> create_texture_search_input(
    std::shared_ptr<actions::ActionContext> context, const actions::MenuItem& item);

}  // namespace velka::runner
