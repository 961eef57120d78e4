#include <optional>
#include <thread>

#include <gmock/gmock.h>

#include "base/scope_exit.hpp"
#include "base/test_folder.hpp"
#include "config/config_dir.hpp"
#include "config/coordinates.hpp"
#include "config/default_files.hpp"
#include "config/documents_backup.hpp"
#include "config/key_presets.hpp"
#include "config/settings.hpp"
#include "os/handle.hpp"
#include "os/system.hpp"
#include "os/test_link.hpp"

namespace velka::config {
namespace {

using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

void put(const fs::path& path, std::string_view bytes) {
    ASSERT_TRUE(create_folders(path.parent_path()));
    ASSERT_TRUE(write_file(path, bytes));
}

std::string bytes_of(const fs::path& path) {
    return read_file(path).value_or("(missing)");
}

fs::path chosen() {
    return choose_config_dir().path;
}

TEST(ConfigDir, TheVariableIsTakenAsItStands) {
    const ScopeExit unset([] { SetEnvironmentVariableW(L"CONFIG_DIR", nullptr); });
    for (const auto* value : {L"没有 这个\\目录", L""}) {
        SetEnvironmentVariableW(L"CONFIG_DIR", value);
        EXPECT_EQ(chosen(), value);
        EXPECT_EQ(resolve_config_dir(), value);
    }
    EXPECT_FALSE(path_exists(L"没有 这个"));
    SetEnvironmentVariableW(L"CONFIG_DIR", L"lone\xD800");
    EXPECT_EQ(chosen(), os::program_folder());
}

TEST(ConfigDir, ConcurrentProbesAgreeAndAnUnwritableFolderFallsBack) {
    const auto probe = os::program_folder() / ".velka_write_test";
    {
        std::array<std::jthread, 4> threads;
        for (auto& thread : threads) {
            thread = std::jthread([] {
                for (int i = 0; i < 25; ++i) EXPECT_EQ(chosen(), os::program_folder());
            });
        }
    }
    EXPECT_FALSE(path_exists(probe));

    const TestFolder app_data;
    SetEnvironmentVariableW(L"APPDATA", app_data.path().c_str());
    const os::Handle obstacle(CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    EXPECT_EQ(chosen(), app_data / "velka-desktop");
    EXPECT_TRUE(is_folder(app_data / "velka-desktop"));
    // Any program of the operator's may put a link in its place.
    fs::remove(app_data / "velka-desktop");
    const TestFolder elsewhere;
    {
        const os::TestLink link(app_data / "velka-desktop", elsewhere.path());
        ASSERT_TRUE(link.made());
        EXPECT_EQ(chosen(), os::program_folder());
    }
    // Elevated, as every program is under Wine, one that the operator could not write.
    {
        const os::LockedFolder locked(app_data.path());
        ASSERT_TRUE(locked.locked());
        EXPECT_EQ(chosen(), os::program_folder());
        EXPECT_TRUE(list_folder(app_data.path()).value().empty());
    }
    SetEnvironmentVariableW(L"APPDATA", nullptr);
    EXPECT_EQ(chosen(), os::program_folder());
}

// Chosen once, the folder stays the one chosen, also when CONFIG_DIR was a link that leads
// elsewhere afterwards, to a folder that the operator could not write; with it the files below.
TEST(ConfigDir, TheFolderChosenIsHeldWhereverItsNameLeadsAfterwards) {
    const TestFolder root;
    const auto link = root / "配置";
    const auto first = root / "甲";
    const auto later = root / "乙";
    ASSERT_TRUE(create_folders(first));
    ASSERT_TRUE(create_folders(later));
    const ScopeExit unset([] { SetEnvironmentVariableW(L"CONFIG_DIR", nullptr); });
    std::optional<os::TestLink> chosen_link(std::in_place, link, first);
    ASSERT_TRUE(chosen_link->made());
    SetEnvironmentVariableW(L"CONFIG_DIR", link.c_str());
    EXPECT_EQ(resolve_config_dir(), link);

    chosen_link.reset();
    chosen_link.emplace(link, later);
    ASSERT_TRUE(chosen_link->made());
    const os::LockedFolder locked(later);
    ASSERT_TRUE(locked.locked());
    EXPECT_EQ(resolve_config_dir(), link);
    write_default_config_files(resolve_config_dir());
    EXPECT_TRUE(update_settings(resolve_config_dir(), [](Json&) -> Result<> { return {}; }));
    EXPECT_TRUE(list_folder(later).value().empty());
    EXPECT_TRUE(is_file(first / "hotkeys.json"));
    EXPECT_TRUE(is_file(first / "radial_menu_config.json"));
}

TEST(DefaultFiles, OnlyWhatIsMissingIsWritten) {
    const TestFolder dir;
    put(dir / "key_presets.json", "");
    write_default_config_files(dir.path());

    EXPECT_EQ(list_folder(dir.path()).value().size(), 6);
    EXPECT_EQ(bytes_of(dir / "key_presets.json"), "");
    const auto settings = bytes_of(dir / "hotkeys.json");
    EXPECT_THAT(settings, StartsWith("{\n  \"全局设置\": {\n    \"鼠标状态监听间隔\": 0.04,\n"));
    EXPECT_THAT(settings, HasSubstr("\"加速窗口速度倍率\": 20,"));
    EXPECT_THAT(bytes_of(dir / "radial_menu_config.json"), HasSubstr("_per_segment\": 2.0,"));
    EXPECT_EQ(load_coordinates(dir.path()).value().cycle_patterns,
              default_coordinate_profile().cycle_patterns);

    write_default_config_files(dir / "absent");
    EXPECT_FALSE(path_exists(dir / "absent"));
}

TEST(RadialMenuFile, IsCompletedBehindItsOwnMembers) {
    const TestFolder dir;
    const auto path = dir / "radial.json";
    put(path, R"({"scale_factor": 1.0, "mine": 1, "colors": {}})");
    ensure_radial_menu_config(path);
    const Json completed = read_json_file(path).value();
    EXPECT_EQ(completed.size(), 26);
    EXPECT_THAT(compact_json(completed),
                StartsWith(R"({"scale_factor":1.0,"mine":1,"colors":{},"use_dll":true,)"));

    for (const auto& kept : {compact_json(completed), std::string("[1]"), std::string("\xFF")}) {
        put(path, kept);
        ensure_radial_menu_config(path);
        EXPECT_EQ(bytes_of(path), kept);
    }
}

TEST(RadialMenuFile, EveryDamagedVersionIsKept) {
    const TestFolder dir;
    for (const auto* damaged : {"{\"first", "{\"second"}) {
        put(dir / "radial.json", damaged);
        ensure_radial_menu_config(dir / "radial.json");
        EXPECT_EQ(read_json_file(dir / "radial.json").value(), default_radial_menu_config());
    }
    EXPECT_EQ(bytes_of(dir / "radial.json.bad"), "{\"first");
    EXPECT_EQ(bytes_of(dir / "radial.json.1.bad"), "{\"second");
}

TEST(RadialMenuFile, ADamagedFileThatCannotBeMovedIsNotSaidToBeRenewed) {
    const TestFolder dir;
    const auto path = dir / "radial.json";
    put(path, "{");
    const auto held = os::own_handle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                 nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);
    testing::internal::CaptureStdout();
    ensure_radial_menu_config(path);
    EXPECT_THAT(testing::internal::GetCapturedStdout(), Not(HasSubstr("将重新生成")));
    EXPECT_EQ(bytes_of(path), "{");
}

TEST(Coordinates, AProfileKeepsWhatItDoesNotKnow) {
    const auto profile = parse_coordinate_profile(R"({"mine": [1], "dialog_alpha": 0.8,
        "coordinates": {"门": [1, 2], "门": [-3, 2147483647]},
        "click_settings": {"delay": 1, "other": 2}, "window_positions": {"marker_size": null},
        "marker_size": 9})");
    EXPECT_EQ(
        compact_json(coordinate_profile_json(profile.value())),
        R"({"coordinates":{"门":[-3,2147483647]},"cycle_patterns":{},"dialog_alpha":0.8,)"
        R"("click_settings":{"restore":true,"restore_delay":0.0,"delay":1.0,"post_delay":0.0},)"
        R"("marker_size":9,"preset_text_tab_count":2,"window_positions":{"marker_size":null},)"
        R"("window_alpha":1.0,"mine":[1]})");
}

TEST(Coordinates, OneFaultRejectsTheFile) {
    const TestFolder dir;
    const auto path = dir / "coordinates.json";
    for (const auto* faulty : {
             R"([])",
             R"({} x)",
             "\xEF\xBB\xBF{}",
             R"({"coordinates": {"a": [10.5, 1]}})",
             R"({"coordinates": {"a": [1, 2, 3]}})",
             R"({"coordinates": {"a": [1, 2147483648]}})",
             R"({"coordinates": {"a": [1, 18446744073709551615]}})",
             R"({"cycle_patterns": {"z": [1]}})",
             R"({"window_alpha": null})",
             R"({"click_settings": {"restore": 1}})",
             R"({"click_settings": {"delay": 1, "delay": 1}})",
             R"({"marker_size": 1, "marker_size": 1})",
         }) {
        put(path, faulty);
        const auto profile = load_coordinates(dir.path());
        ASSERT_FALSE(profile) << faulty;
        EXPECT_THAT(profile.error().text(), StartsWith("配置错误: 解析 " + path_text(path)));
    }
    put(path, "{\"\xFF\": 1}");
    EXPECT_EQ(load_coordinates(dir.path()).error().kind, ErrorKind::Io);
    put(path, " \n　");
    EXPECT_EQ(load_coordinates(dir.path()).value().cycle_patterns.size(), 4);
}

TEST(KeyPresets, TheFileWinsUnlessItIsFaulty) {
    const TestFolder dir;
    put(dir / "key_presets.json", R"({"5": "", "a": "门"})");
    auto expected = default_key_presets();
    expected["5"] = "";
    expected["a"] = "门";
    EXPECT_EQ(load_key_presets(dir.path()), expected);

    put(dir / "key_presets.json", R"({"5": "门", "6": 6})");
    EXPECT_EQ(load_key_presets(dir.path()), default_key_presets());
}

Result<> count_up(Json& settings) {
    settings["count"] = integer_member(settings, "count").value_or(0) + 1;
    return {};
}

TEST(Settings, ConcurrentUpdatesLoseNothing) {
    const TestFolder dir;
    const auto update_often = [&] {
        for (int i = 0; i < 10; ++i) {
            EXPECT_TRUE(update_settings(dir.path(), count_up, IfMissing::StartEmpty));
        }
    };
    {
        const std::jthread other(update_often);
        update_often();
    }
    EXPECT_EQ(integer_member(read_settings(dir.path()).value(), "count"), 20);
}

TEST(Settings, AFailedUpdateLeavesTheFile) {
    const TestFolder dir;
    EXPECT_THAT(update_settings(dir.path(), count_up).error().text(),
                StartsWith("读 hotkeys.json 失败: "));

    put(dir / "hotkeys.json", "{");
    EXPECT_THAT(update_settings(dir.path(), count_up, IfMissing::StartEmpty).error().text(),
                StartsWith("解析 hotkeys.json 失败: "));
    EXPECT_EQ(bytes_of(dir / "hotkeys.json"), "{");

    put(dir / "hotkeys.json", "{ }");
    EXPECT_FALSE(update_settings(dir.path(), [](Json& settings) -> Result<> {
        settings["half"] = "done";
        return fail("refused");
    }));
    EXPECT_EQ(bytes_of(dir / "hotkeys.json"), "{ }");
}

class Mirror : public testing::Test {
protected:
    void SetUp() override {
        constexpr wchar_t VALUE[] = L"%VELKA_TEST_DOCUMENTS%";
        SetEnvironmentVariableW(L"VELKA_TEST_DOCUMENTS", documents_.path().c_str());
        RegSetKeyValueW(HKEY_CURRENT_USER,
                        LR"(Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders)",
                        L"Personal", REG_SZ, VALUE, sizeof(VALUE));
        ASSERT_EQ(documents_backup_dir(), mirror_);
    }

    // A JSON text of exactly that size.
    static std::string json_of_size(std::size_t size) {
        return '"' + std::string(size - 2, 'x') + '"';
    }

    TestFolder live_;
    TestFolder documents_;
    fs::path mirror_ = documents_ / "Velka助手配置";
};

TEST_F(Mirror, BringsBackAWipedInstallation) {
    write_default_config_files(live_.path());
    put(live_ / "actions/图标/门.png", "not JSON");
    put(live_ / "config_profiles/甲.json", "{}");
    backup_config_to_documents(live_.path());
    // What any program of the operator's could have put into the mirror.
    put(mirror_ / "actions/p.dll", "MZ");
    put(mirror_ / "config_profiles/启动.exe", "MZ");

    const TestFolder fresh;
    ASSERT_TRUE(create_folders(fresh / "actions"));
    EXPECT_EQ(migrate_config_from_documents(fresh.path()), 6);
    EXPECT_EQ(bytes_of(fresh / "hotkeys.json"), bytes_of(live_ / "hotkeys.json"));
    EXPECT_EQ(bytes_of(fresh / "actions/图标/门.png"), "not JSON");
    EXPECT_FALSE(path_exists(fresh / "actions/p.dll"));
    EXPECT_FALSE(path_exists(fresh / "config_profiles/启动.exe"));
    EXPECT_EQ(bytes_of(fresh / "config_profiles/甲.json"), "{}");
    EXPECT_FALSE(path_exists(fresh / "server_config.json"));
    EXPECT_EQ(migrate_config_from_documents(fresh.path()), 0);
}

TEST_F(Mirror, RestoresOnlyWhatIsLost) {
    for (const auto* name : {"hotkeys.json", "key_presets.json", "coordinates.json",
                             "actions/old.json", "config_profiles/old.json"}) {
        put(mirror_ / name, "[\"mirror\"]");
    }
    put(mirror_ / "radial_menu_config.json", "");
    put(live_ / "hotkeys.json", json_of_size(100));
    put(live_ / "key_presets.json", json_of_size(99));
    put(live_ / "coordinates.json", "{\"cut");
    put(live_ / "actions/new.json", "{}");
    put(live_ / "config_profiles", "cannot be listed");

    EXPECT_EQ(migrate_config_from_documents(live_.path()), 2);
    EXPECT_EQ(bytes_of(live_ / "hotkeys.json"), json_of_size(100));
    EXPECT_EQ(bytes_of(live_ / "key_presets.json"), "[\"mirror\"]");
    EXPECT_EQ(bytes_of(live_ / "coordinates.json.bad"), "{\"cut");
    EXPECT_FALSE(path_exists(live_ / "radial_menu_config.json"));
    EXPECT_FALSE(path_exists(live_ / "actions/old.json"));
    EXPECT_EQ(bytes_of(live_ / "config_profiles"), "cannot be listed");
}

TEST_F(Mirror, AFolderWithAFileThatFailsIsNotCounted) {
    put(mirror_ / "actions/a.json", "{}");
    put(mirror_ / "actions/b.json", "{}");
    const os::Handle busy(CreateFileW((mirror_ / "actions/a.json").c_str(), GENERIC_READ, 0,
                                      nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_EQ(migrate_config_from_documents(live_.path()), 0);
    EXPECT_TRUE(path_exists(live_ / "actions/b.json"));
}

TEST_F(Mirror, SurvivesAStartWithDamagedFiles) {
    const auto names = {"hotkeys.json", "radial_menu_config.json", "actions/a.json"};
    for (const auto* name : names) {
        put(mirror_ / name, "{\"good\": 1}");
        put(live_ / name, "{" + json_of_size(200));
    }
    put(live_ / "actions/b.json", "{}");

    EXPECT_EQ(migrate_config_from_documents(live_.path()), 0);
    write_default_config_files(live_.path());
    backup_config_to_documents(live_.path());
    for (const auto* name : names) EXPECT_EQ(bytes_of(mirror_ / name), "{\"good\": 1}") << name;
    EXPECT_EQ(bytes_of(mirror_ / "actions/b.json"), "{}");
}

}  // namespace
}  // namespace velka::config
