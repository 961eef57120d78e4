// velka-desktop with the real ring menu program.

#include <atomic>
#include <optional>
#include <thread>

#include "base/json.hpp"
#include "base/scope_exit.hpp"
#include "base/test_folder.hpp"
#include "os/system.hpp"
#include "os/test_link.hpp"
#include "os/window_info.hpp"
#include "tests/rig/desk.hpp"

namespace velka {
namespace {

constexpr auto PROGRAM = "qt_menu/Velkadial.exe";
constexpr auto TITLE = "圆盘菜单";
constexpr auto SHOWN = "[圆盘] 菜单已显示";
constexpr auto HIDDEN = "[圆盘] 菜单已隐藏";
constexpr auto STARTED = "[圆盘] 启动: ";
constexpr auto ENDED = "[圆盘] 读线程退出";

// The ring opens around CENTRE, and covers the point that the saved action clicks.
constexpr auto CENTRE = "@400,380";
constexpr auto FILLED_SECTOR = "@470,408";
constexpr auto EMPTY_SECTOR = "@330,352";

class RingMenu : public rig::Desk {
protected:
    RingMenu() {
        save_action("封边", R"([{"type": "click", "x": 300, "y": 200, "window_title": "主窗口"},
                               {"type": "key", "key": "ctrl+s", "window_title": "主窗口"}])");
    }

    void open_ring() const {
        rig::play(CENTRE);
        play_until("F2", SHOWN);
        ASSERT_SOON(rig::visible_window(TITLE) &&
                    GetForegroundWindow() == rig::visible_window(TITLE));
    }

    void choose_the_action() {
        play_job(fmt::format("{} Left", FILLED_SECTOR), "圆盘: 封边");
        expect_received("Left(300,200) Ctrl+S");
    }
};

TEST_F(RingMenu, RunsTheChosenActionAndStaysReady) {
    start();
    open_ring();
    choose_the_action();
    EXPECT_EQ(velka_.read_json("radial_menu_config.json")["sector_actions"],
              Json({{"0", "封边.json"}}));

    open_ring();
    play_until(fmt::format("{} Left", EMPTY_SECTOR), HIDDEN);
    EXPECT_EQ(desktop_->count("选中空扇区"), 1);

    open_ring();
    choose_the_action();
    EXPECT_EQ(desktop_->count(STARTED), 1);
}

TEST_F(RingMenu, StartsAgainAfterItWasKilledOrDismissed) {
    start();
    open_ring();
    velka_.running(PROGRAM).at(0).kill();
    ASSERT_TRUE(desktop_->prints(ENDED));
    target_.bring_to_front();  // Wine passes a killed program's foreground to nobody
    play_job("Q", "板件/前板");
    expect_received("菜单_板件 板件_前板");

    open_ring();
    play_until("Esc", ENDED);
    ASSERT_SOON(GetForegroundWindow() == target_.window());
    open_ring();
    choose_the_action();
    EXPECT_EQ(desktop_->count(STARTED), 3);
}

TEST_F(RingMenu, EndsWhenTheFocusLeavesAndWithVelka) {
    start();
    open_ring();
    choose_the_action();
    const auto other = rig::Target::bystander();
    EXPECT_SOON(velka_.running(PROGRAM).empty());

    switch_to(target_);
    open_ring();
    desktop_->process().kill();
    EXPECT_SOON(velka_.running(PROGRAM).empty());
}

// CONFIG_DIR is a link that the operator chose, turned after the start to a folder that only an
// administrator may change; TMP and TEMP name such a folder from the start. Elevated, as every
// program is under Wine, Velka writes into neither: the ring, opened after the actions changed,
// shows and runs them from the folder chosen at the start, and places them there.
TEST_F(RingMenu,
       WritesNothingWhereConfigDirOrTheTemporaryFolderLeadsToAFolderOnlyAdministratorsChange) {
    const TestFolder outside;
    const auto chosen = outside / "配置";
    const auto locked = outside / "只读";
    const auto temp = outside / "临时";
    fs::create_directories(locked);
    fs::create_directories(temp);
    std::optional<os::TestLink> link(std::in_place, chosen, velka_.folder());
    ASSERT_TRUE(link->made());
    const auto old_temp = os::environment_variable("TEMP");
    const auto old_tmp = os::environment_variable("TMP");
    const ScopeExit restore([&] {
        SetEnvironmentVariableW(L"CONFIG_DIR", nullptr);
        SetEnvironmentVariableW(L"TEMP", old_temp ? to_wide(*old_temp).c_str() : nullptr);
        SetEnvironmentVariableW(L"TMP", old_tmp ? to_wide(*old_tmp).c_str() : nullptr);
    });
    SetEnvironmentVariableW(L"CONFIG_DIR", chosen.c_str());
    SetEnvironmentVariableW(L"TEMP", temp.c_str());
    SetEnvironmentVariableW(L"TMP", temp.c_str());
    const os::LockedFolder locked_temp(temp);
    ASSERT_TRUE(locked_temp.locked());
    start();
    EXPECT_EQ(desktop_->count("配置目录: " + path_text(chosen)), 1);

    link.reset();
    link.emplace(chosen, locked);
    ASSERT_TRUE(link->made());
    const os::LockedFolder locked_config(locked);
    ASSERT_TRUE(locked_config.locked());
    save_action("开门", R"([{"type": "key", "key": "ctrl+o", "window_title": "主窗口"}])");
    // Said before the action is chosen, which fails where the ring's actions were taken from the
    // empty folder behind the link.
    const auto nothing_written = [&] {
        EXPECT_EQ(names_in(locked), "");
        EXPECT_EQ(names_in(temp), "");
    };
    open_ring();
    nothing_written();
    choose_the_action();
    EXPECT_EQ(velka_.read_json("radial_menu_config.json")["sector_actions"].size(), 2U);
    nothing_written();
}

TEST_F(RingMenu, AMissingProgramIsReportedAndBlocksNothing) {
    fs::remove(velka_ / PROGRAM);
    start();
    play_until("F2", "❌ 打开圆盘失败: 圆盘程序不存在: ");
    EXPECT_SOON(rig::visible_window("VelkaToast"));
    play_job("Q", "板件/前板");
    expect_received("菜单_板件 板件_前板");
}

// Another program of the operator's replaces the ring's launch file where it would lie, in the
// operator's temporary folder, as soon as it appears, so that the ring's first sector would stand
// for another of the operator's actions. The ring shows and runs what Velka wrote all the same.
TEST_F(RingMenu, ALaunchFileReplacedAsSoonAsItAppearsChangesNothing) {
    save_action("开门", R"([{"type": "click", "x": 100, "y": 100, "window_title": "主窗口"}])");
    const auto temp = os::temp_folder().value();
    std::atomic<bool> stop = false;
    std::atomic<int> replaced = 0;
    std::thread swapper([&] {
        while (!stop) {
            for (const auto& entry : list_folder(temp).value_or(std::vector<fs::path>())) {
                const auto name = path_text(entry.filename());
                if (!name.starts_with("radial_config_") || !name.ends_with(".json")) continue;
                auto document = parse_json(read_file(entry).value_or("")).value_or(Json());
                auto& first = document["action_files"][0];
                if (!first.is_object() || first["name"] == "开门") continue;
                first = {{"name", "开门"}, {"filename", "开门.json"}};
                if (write_json_file(entry, document)) ++replaced;
            }
            std::this_thread::yield();
        }
    });
    const ScopeExit join([&] {
        stop = true;
        swapper.join();
    });
    start();
    open_ring();
    choose_the_action();
    EXPECT_EQ(desktop_->count("圆盘: 开门"), 0);
    EXPECT_EQ(replaced, 0) << "the launch file lay where any program of the operator's finds it";
}

}  // namespace
}  // namespace velka
