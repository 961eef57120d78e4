#include "dlls/dialring/dialring.hpp"

#include <gmock/gmock.h>

#include "base/scope_exit.hpp"
#include "base/test_folder.hpp"
#include "os/code_page.hpp"
#include "os/library.hpp"
#include "os/system.hpp"
#include "tests/rig/rig.hpp"

// This test is the host program: it knows the library only by the names that it exports.
#define CALL(name, ...) library.find<decltype(&name)>(#name)(__VA_ARGS__)  // NOLINT

namespace velka {
namespace {

using testing::HasSubstr;

constexpr auto PROGRAM = "qt_menu/Velkadial.exe";

// The callbacks take no context, so what they hear is collected here.
Locked<std::string> EVENTS;
Locked<std::string> LOG;

void hear(const std::string& event) {
    *EVENTS.lock() += event + ";";
}

std::string events() {
    return *EVENTS.lock();
}

// In the private folders of Windows' own temporary folder, and in the operator's.
std::vector<fs::path> launch_files() {
    std::wstring windows(MAX_PATH, L'\0');
    windows.resize(GetSystemWindowsDirectoryW(windows.data(), MAX_PATH));
    std::vector<fs::path> folders = {os::temp_folder().value()};
    const auto in_windows_temp = list_folder(fs::path(windows) / L"Temp").value();
    for (const auto& folder : in_windows_temp) {
        if (path_text(folder.filename()).starts_with("velka-ring-")) folders.push_back(folder);
    }
    std::vector<fs::path> files;
    for (const auto& folder : folders) {
        for (auto& file : list_folder(folder).value_or(std::vector<fs::path>())) {
            if (path_text(file.filename()).starts_with("RMC")) files.push_back(std::move(file));
        }
    }
    return files;
}

class Dialring : public testing::Test {
protected:
    Dialring() {
        EVENTS.lock()->clear();
        LOG.lock()->clear();
        CALL(radial_set_on_selected, handle,
             [](const char* json) { hear(parse_json(json).value()["name"]); });
        CALL(radial_set_on_cancel, handle, [] { hear("cancel"); });
        CALL(radial_set_on_log, handle,
             [](const char* text) { *LOG.lock() += os::decode_gbk(text) + '\n'; });
        CALL(radial_set_on_state_change, handle,
             [](const char* key, int value) { hear(fmt::format("{}={}", key, value)); });
        CALL(radial_add_action, handle, "D:\\动作\\复制.json", nullptr);
        rig::play("@500,400");
    }
    ~Dialring() override { CALL(radial_destroy, handle); }

    // Waits for exactly these events, and forgets them.
    static void expect_events(const std::string& expected) {
        EXPECT_BECOMES(events(), expected);
        EVENTS.lock()->clear();
    }

    rig::Installation velka;
    os::Library library =
        os::Library::load(os::HeldFile::open(velka / "dialring.dll").value()).value();
    RadialHandle* handle = CALL(radial_create, path_text(velka / "圆盘.json").c_str());
};

TEST_F(Dialring, DrivesTheMenuFromAChineseFolder) {
    EXPECT_EQ(velka.read_json("圆盘.json")["scale_factor"], 0.8);
    EXPECT_EQ(CALL(radial_hide, handle), 0);
    EXPECT_EQ(CALL(radial_load_config, handle), 1);
    CALL(radial_clear_actions, handle);
    EXPECT_EQ(CALL(radial_set_actions_from_json, handle, nullptr), 0);
    EXPECT_EQ(CALL(radial_set_actions_from_json, handle, R"(["D:/封边.json"])"), 1);
    EXPECT_EQ(CALL(radial_set_sector_icons_from_json, handle, "null"), 1);
    CALL(radial_set_sector_icon, handle, 9, "C:/无.png");
    // Not even asked for: that would connect to the host.
    CALL(radial_set_sector_icon, handle, 8, "//宿主/共享/图.png");
    CALL(radial_set_debug_mode, handle, 1);

    ASSERT_EQ(CALL(radial_show, handle), 1);
    EXPECT_EQ(CALL(radial_is_visible, handle), 1);
    expect_events("menu_visible=1;");
    EXPECT_THAT(velka.read("qt_menu/debug_log.txt"), HasSubstr("图标文件不存在: C:/无.png"));
    EXPECT_THAT(velka.read("qt_menu/debug_log.txt"),
                HasSubstr("图标不在本机磁盘上，不加载: //宿主/共享/图.png"));
    rig::play("@560,420 Left");
    expect_events("封边;menu_visible=0;");
    EXPECT_EQ(CALL(radial_is_visible, handle), 0);

    EXPECT_EQ(CALL(radial_show, handle), 1);
    expect_events("menu_visible=1;");
    rig::play("+Left");
    expect_events("cancel;canceled=1;");
    rig::play("-Left");

    // The echo of this is longer than one read.
    const std::string long_line(20'000, 'x');
    EXPECT_EQ(CALL(radial_send_command, handle, long_line.c_str()), 1);
    EXPECT_EQ(CALL(radial_hide, handle), 1);
    expect_events("menu_visible=0;");
    EXPECT_TRUE(contains(*LOG.lock(), "\n未知命令: " + long_line + "\n"));
    EXPECT_TRUE(contains(*LOG.lock(), "启动圆盘程序: " + path_text(velka / PROGRAM) + "\n"));

    CALL(radial_close, handle);
    EXPECT_EQ(CALL(radial_is_active, handle), 0);
    EXPECT_SOON(velka.running(PROGRAM).empty());
    EXPECT_TRUE(launch_files().empty());
}

// The host is elevated, as every program is under Wine, and its environment names folders of Qt's
// plugins and a platform that the ring has none of, which Qt would look for there and, not
// finding it, end with. The ring takes none of it, and shows.
TEST_F(Dialring, TheMenuTakesNothingOfQtFromTheHostsEnvironment) {
    const TestFolder planted;
    fs::create_directories(planted / "platforms");
    fs::copy_file(velka / "winseek.dll", planted / "platforms" / "qvelka.dll");
    const std::pair<const wchar_t*, fs::path> steering[] = {
        {L"QT_PLUGIN_PATH", planted.path()},
        {L"QT_QPA_PLATFORM_PLUGIN_PATH", planted / "platforms"},
        {L"QT_QPA_PLATFORM", L"velka"}};
    const ScopeExit unset([&] {
        for (const auto& [name, _] : steering) SetEnvironmentVariableW(name, nullptr);
    });
    for (const auto& [name, value] : steering) SetEnvironmentVariableW(name, value.c_str());

    ASSERT_EQ(CALL(radial_show, handle), 1);
    expect_events("menu_visible=1;");
    EXPECT_EQ(CALL(radial_send_command, handle, "EXIT"), 1);
    expect_events("is_active=0;menu_visible=0;");
}

TEST_F(Dialring, StartsAnotherMenuAfterAnExitOrADeath) {
    ASSERT_EQ(CALL(radial_show, handle), 1);
    expect_events("menu_visible=1;");
    EXPECT_EQ(CALL(radial_send_command, handle, "EXIT"), 1);
    expect_events("is_active=0;menu_visible=0;");

    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(CALL(radial_show, handle), 1);
        expect_events("menu_visible=1;");
        ASSERT_EQ(launch_files().size(), 1U);
        // Not where any program of the operator's could replace it before the menu reads it.
        EXPECT_NE(launch_files()[0].parent_path(), os::temp_folder().value());
        for (const auto& process : velka.running(PROGRAM)) process.kill();
    }
    EXPECT_BECOMES(CALL(radial_is_active, handle), 0);
    EXPECT_EQ(CALL(radial_send_command, handle, "SHOW"), 0);
    EXPECT_TRUE(launch_files().empty());
}

TEST_F(Dialring, AFailedLaunchIsReportedAndLeavesNothing) {
    fs::remove(velka / PROGRAM);
    EXPECT_EQ(CALL(radial_show, handle), 0);
    EXPECT_THAT(*LOG.lock(), HasSubstr("CreateProcess 失败，错误码: 2\n"));
    EXPECT_TRUE(launch_files().empty());
    EXPECT_EQ(CALL(radial_is_active, handle), 0);
}

}  // namespace
}  // namespace velka
