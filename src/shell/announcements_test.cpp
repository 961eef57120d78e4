#include "shell/announcements.hpp"

#include <gtest/gtest.h>

namespace velka::shell {
namespace {

TEST(Popup, StaysWhenTurnedToAndHidesOnlyWhenItsTimeIsUp) {
    const struct {
        bool focused, visible, due;
        PopupLook look;
    } cases[] = {
        {false, true, false, PopupLook::Wait},  {true, true, false, PopupLook::TurnedTo},
        {true, true, true, PopupLook::Leave},   {false, false, false, PopupLook::Leave},
        {false, false, true, PopupLook::Leave}, {false, true, true, PopupLook::Hide},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(look_at_popup(c.focused, c.visible, c.due), c.look)
            << c.focused << c.visible << c.due;
    }
}

}  // namespace
}  // namespace velka::shell
