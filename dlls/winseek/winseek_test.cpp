#include <array>

#include "dlls/winseek/exports.hpp"
#include "tests/rig/dll.hpp"
#include "tests/rig/rig.hpp"

namespace velka {
namespace {

using Words = std::vector<const char*>;

class Winseek : public testing::Test {
protected:
    os::Library dll = rig::load_shipped("winseek.dll");
    rig::Target target;
    HWND main = target.window();
};

TEST_F(Winseek, ExportsExactlyItsInterface) {
    EXPECT_EQ(rig::exported_names(L"winseek.dll"),
              "activate_window check_window_belongs_to_process find_active_child_window "
              "find_child_window_background find_window_by_title get_process_id "
              "get_window_fast_info get_window_info get_window_title is_window_valid_extended "
              "is_window_valid_for_background move_window_to_mouse_right");
}

TEST_F(Winseek, FindsTheChildWindow) {
    HWND back = target.open_dialog("AutoCAD 导出");
    HWND middle = target.open_dialog("抽屉");
    HWND front = target.open_dialog("门");
    ASSERT_BECOMES(GetForegroundWindow(), front);

    const auto active = [&](const Words& exclude, const Words& include) {
        return DLL(find_active_child_window)(main, nullptr, exclude.data(), exclude.size(),
                                             include.data(), include.size());
    };
    EXPECT_EQ(active({}, {}), back);
    EXPECT_EQ(active({nullptr, "AUTOcad"}, {}), middle);
    EXPECT_EQ(active({}, {"门"}), front);
    EXPECT_EQ(active({"hwndwrapper"}, {}), nullptr);

    const auto background = [&](const Words& exclude) {
        return DLL(find_child_window_background)(main, exclude.data(), exclude.size());
    };
    EXPECT_EQ(background({"hwndwrapper"}), front);
    EXPECT_EQ(background({"门"}), back);
    EXPECT_EQ(background({""}), nullptr);
    target.ask("minimise", "AutoCAD 导出");
    EXPECT_EQ(background({"门"}), middle);
    const auto other = rig::Target::bystander();
    EXPECT_EQ(background({}), middle);
    EXPECT_EQ(DLL(find_child_window_background)(nullptr, nullptr, 0), nullptr);

    EXPECT_EQ(DLL(find_window_by_title)("vELKA设计"), main);
    EXPECT_EQ(DLL(find_window_by_title)(""), nullptr);
}

TEST_F(Winseek, DescribesWindowsWithinTheCallersBuffers) {
    const int pid = static_cast<int>(target.process().id);
    HWND dialog = target.open_dialog(std::string(256, 'x'));
    WinseekWindowInfo info{};
    ASSERT_TRUE(DLL(get_window_info)(dialog, &info));
    EXPECT_STREQ(info.title, "");
    EXPECT_STREQ(info.class_name, "HwndWrapper[Panelorix.exe;;4e5f-6a7b]");
    EXPECT_EQ(std::tuple(info.hwnd, info.pid, info.visible, info.minimized),
              std::tuple(dialog, DLL(get_process_id)(main), 1U, 0U));

    std::array<char, 10> title{"#########"};
    DLL(get_window_title)(main, title.data(), 9);
    EXPECT_STREQ(title.data(), "Velka设");

    const auto other = rig::Target::bystander();
    const auto belongs = DLL(check_window_belongs_to_process);
    EXPECT_EQ(belongs(main, main, pid), 1);
    EXPECT_EQ(belongs(main, main, 1), 2);
    EXPECT_EQ(belongs(dialog, main, 1), 3);
    EXPECT_EQ(belongs(other.window(), main, pid), 0);

    const char* const exclude = "XX";
    EXPECT_TRUE(DLL(is_window_valid_extended)(dialog, main, &exclude, 0));
    EXPECT_FALSE(DLL(is_window_valid_extended)(dialog, main, &exclude, 1));
    EXPECT_FALSE(DLL(is_window_valid_for_background)(other.window(), main));
}

TEST_F(Winseek, ActivatesButNeverRestores) {
    HWND dialog = target.open_dialog("门");
    EXPECT_TRUE(DLL(activate_window)(main));
    EXPECT_BECOMES(GetForegroundWindow(), main);

    target.ask("minimise", "门");
    EXPECT_FALSE(DLL(activate_window)(dialog));
    int pid = 0;
    int visible = 0;
    int minimized = 0;
    ASSERT_TRUE(DLL(get_window_fast_info)(dialog, &pid, &visible, &minimized));
    EXPECT_EQ(minimized, 1);
}

}  // namespace
}  // namespace velka
