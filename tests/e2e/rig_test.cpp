// The other tests believe what the stand-in target reports, so that is checked here.

#include "tests/rig/rig.hpp"

namespace velka {
namespace {

TEST(Rig, TheTargetReportsWhatTheOperatorDoes) {
    rig::Target target;
    rig::play(target.pointer_to({10, 20}) +
              " Left +Ctrl +Shift R -Shift -Ctrl +Alt X2 -Alt +Right");
    EXPECT_BECOMES(rig::held_keys(), "Right");
    rig::play(target.pointer_to({30, 40}) + " -Right WheelDown");
    EXPECT_BECOMES(target.passed_through(),
                   "Left(10,20) Ctrl+Shift+R Alt+X2(10,20) Right(10,20) to(30,40) WheelDown");

    target.clear();
    rig::play(target.pointer_to(target.centre("width")) + " Left");
    rig::type("2*3衣柜");
    EXPECT_BECOMES(target.text("width"), "2*3衣柜");
    EXPECT_EQ(target.passed_through(), "Left(780,53) 2 Shift+8 3 \"衣柜\"");
    EXPECT_EQ(target.received(), "");
}

TEST(Rig, TaggedInputIsToldApartAndFollowsTheFocus) {
    rig::Target target;
    const auto other = rig::Target::bystander();
    rig::play("A");
    EXPECT_BECOMES(other.passed_through(), "A");

    HWND dialog = target.open_dialog("更新孔槽");
    EXPECT_BECOMES(GetForegroundWindow(), dialog);
    keybd_event('B', 0, 0, 7);
    keybd_event('B', 0, KEYEVENTF_KEYUP, 7);
    rig::play(target.ask("pointer_to", 5, 6, "更新孔槽").get<std::string>());
    mouse_event(MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_LEFTUP, 0, 0, 0, 7);
    EXPECT_BECOMES(target.received(), "B Left(5,6)@更新孔槽");

    target.close_dialog("更新孔槽");
    EXPECT_BECOMES(GetForegroundWindow(), target.window());
}

}  // namespace
}  // namespace velka
