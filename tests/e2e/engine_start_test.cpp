// What a start does to the configuration, and what it does without its helpers.

#include <map>

#include <gmock/gmock.h>

#include "base/scope_exit.hpp"
#include "os/folders.hpp"
#include "os/protection.hpp"
#include "os/socket.hpp"
#include "os/system.hpp"
#include "os/test_link.hpp"
#include "tests/rig/rig.hpp"

namespace velka {
namespace {

constexpr auto BACKED_UP = "配置已备份到文档目录";
// Long enough not to count as an empty file, which would be restored.
const std::string BROKEN = R"({"cut off": ")" + std::string(500, 'x');
constexpr const char* MIRRORED[] = {"hotkeys.json", "coordinates.json", "key_presets.json",
                                    "radial_menu_config.json"};

fs::path mirror() {
    return rig::Installation::documents() / L"Velka助手配置";
}

std::map<std::string, std::string> json_files(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& file : list_folder(folder).value_or(std::vector<fs::path>())) {
        const auto name = path_text(file.filename());
        if (contains(name, ".json")) files[name] = read_file(file).value();
    }
    return files;
}

void start_and_back_up(const rig::Installation& velka) {
    const auto desktop = velka.start_desktop();
    ASSERT_TRUE(desktop.prints(BACKED_UP));
}

TEST(EngineStart, WritesTheDefaultsOnceAndThenChangesNoByte) {
    const rig::Installation velka;
    start_and_back_up(velka);
    for (const auto* name : MIRRORED) EXPECT_TRUE(velka.read_json(name).is_object()) << name;
    const auto first = json_files(velka.folder());

    start_and_back_up(velka);
    EXPECT_EQ(json_files(velka.folder()), first);
}

TEST(EngineStart, CorruptFilesCostNeitherTheirBytesNorTheirMirror) {
    const rig::Installation velka;
    start_and_back_up(velka);
    velka.patch_json("radial_menu_config.json", {{"note", "the operator's own"}});
    start_and_back_up(velka);
    const auto good = json_files(mirror());
    for (const auto* name : MIRRORED) velka.write(name, BROKEN);
    // Mirrored after the files, so its copy shows that the backup has passed them.
    velka.write("actions/last.json", R"({"name": "last", "actions": []})");

    const auto desktop = velka.start_desktop();
    EXPECT_TRUE(desktop.prints("读 hotkeys.json 失败"));
    EXPECT_TRUE(desktop.prints("读 coordinates.json 失败"));
    ASSERT_SOON(path_exists(mirror() / "actions" / "last.json"));
    EXPECT_EQ(json_files(mirror()), good);
    for (const auto* name :
         {"hotkeys.json", "coordinates.json", "key_presets.json", "radial_menu_config.json.bad"}) {
        EXPECT_EQ(velka.read(name), BROKEN) << name;
    }
}

TEST(EngineStart, AWipedFolderGetsTheOperatorsFilesBackRatherThanDefaults) {
    const rig::Installation velka;
    velka.write_json("coordinates.json", {{"coordinates", {{"确定", {10, 20}}}}});
    start_and_back_up(velka);
    for (const auto* name : MIRRORED) fs::remove(velka / name);

    const auto desktop = velka.start_desktop();
    EXPECT_TRUE(desktop.prints("[启动] 加载 1 个坐标"));
}

TEST(EngineStart, TheLogServerOutlivesTheProgramAndReceivesItsLines) {
    const rig::Installation velka;
    velka.write_json("log_config.json", {{"enabled", true}, {"server_addr", "127.0.0.1:3154"}});
    velka.start_desktop().process().kill();
    ASSERT_SOON(os::Socket::connect({"127.0.0.1", 3154}, 1s));

    const auto desktop = velka.start_desktop();
    EXPECT_SOON(contains(velka.read("log-server.log"), "配置目录: " + path_text(velka.folder())));
    EXPECT_BECOMES(velka.running("velka-log-server.exe").size(), 1U);
}

TEST(EngineStart, EndsWithoutAHelperThatItNeeds) {
    const std::pair<const char*, const char*> cases[] = {
        {"winwatch.dll", "[启动] ❌ WindowMonitor 启动失败: DLL 不存在: "},
        {"uiaprobe.dll", "[启动] ❌ UIA 加载失败: "},
    };
    for (const auto& [helper, line] : cases) {
        const rig::Installation velka;
        fs::remove(velka / helper);
        const rig::Program desktop(velka / "velka-desktop.exe");
        EXPECT_EQ(desktop.exit_code(), 1) << helper;
        EXPECT_EQ(desktop.count(line), 1) << helper;
    }
}

// Elevated, as every program under Wine is.
TEST(EngineStart, TakesUiaDllOnlyAsTheFullPathOfAnExistingFileInItsOwnFolder) {
    const rig::Installation velka;
    // Where a relative name would lead: a DLL that is no uiaprobe.
    const TestFolder started_in;
    fs::copy_file(velka / "winseek.dll", started_in / "uiaprobe.dll");
    // What another program of the operator's could have written, and named in HKCU\Environment.
    fs::copy_file(velka / "uiaprobe.dll", started_in / "探针.dll");
    fs::create_directories(velka / "探针");
    fs::copy_file(velka / "uiaprobe.dll", velka / "探针" / "uiaprobe.dll");
    const auto own_folder = fs::current_path();
    fs::current_path(started_in.path());
    const ScopeExit restore([&] {
        fs::current_path(own_folder);
        SetEnvironmentVariableW(L"UIA_DLL", nullptr);
    });

    const auto beside = path_text(velka / "uiaprobe.dll");
    const auto ignored = [&](std::string_view value) {
        return fmt::format("UIA_DLL 不是已有文件的完整路径，已忽略: \"{}\"，改用 {}", value,
                           beside);
    };
    const std::pair<std::string, std::string> cases[] = {
        {".\\uiaprobe.dll", ignored(".\\uiaprobe.dll")},
        {"uiaprobe.dll", ignored("uiaprobe.dll")},
        {"", ignored("")},
        {path_text(started_in / "无.dll"), ignored(path_text(started_in / "无.dll"))},
        {path_text(started_in / "探针.dll"),
         fmt::format("UIA_DLL 不在程序目录内，以管理员身份运行时不采用: \"{}\"，改用 {}",
                     path_text(started_in / "探针.dll"), beside)},
        {path_text(velka / "探针" / "uiaprobe.dll"),
         "UIA 按 UIA_DLL 加载: " + path_text(velka / "探针" / "uiaprobe.dll")},
    };
    for (const auto& [value, line] : cases) {
        SetEnvironmentVariableW(L"UIA_DLL", to_wide(value).c_str());
        const auto desktop = velka.start_desktop();
        EXPECT_EQ(desktop.count(line), 1) << value;
        EXPECT_EQ(desktop.count("UIA 焦点服务已加载"), 1) << value;
    }
}

// Any program of the operator's can set CONFIG_DIR for the next start. Elevated, as every program
// is under Wine, this one writes its configuration only where the operator could without elevation.
TEST(EngineStart, TakesConfigDirOnlyForAFolderThatTheOperatorMayWrite) {
    const rig::Installation velka;
    const auto locked = velka / "只读";
    const auto chosen = velka / "我的配置";
    fs::create_directories(locked);
    // Wine gives a folder the permissions of its mode; the operator then may only read it.
    const auto set_mode = [&](std::string_view mode) { return os::change_mode(mode, locked); };
    ASSERT_TRUE(set_mode("555"));
    EXPECT_SOON(!os::operator_may_write(locked));
    const ScopeExit restore([&] {
        SetEnvironmentVariableW(L"CONFIG_DIR", nullptr);
        if (set_mode("755")) {
            EXPECT_SOON(os::operator_may_write(locked));
        }
    });

    SetEnvironmentVariableW(L"CONFIG_DIR", locked.c_str());
    {
        const auto desktop = velka.start_desktop();
        ASSERT_TRUE(desktop.prints(BACKED_UP));
        EXPECT_EQ(desktop.count("配置目录: " + path_text(velka.folder())), 1);
        EXPECT_GE(
            desktop.count(fmt::format("CONFIG_DIR 指向的 {} 不提权时不可写", path_text(locked))),
            1);
    }
    EXPECT_TRUE(list_folder(locked).value().empty());
    EXPECT_TRUE(velka.read_json("hotkeys.json").is_object());

    // One that the operator set on purpose, though it is not there yet.
    SetEnvironmentVariableW(L"CONFIG_DIR", chosen.c_str());
    {
        const auto desktop = velka.start_desktop();
        ASSERT_TRUE(desktop.prints(BACKED_UP));
        EXPECT_EQ(desktop.count("配置目录: " + path_text(chosen)), 1);
        EXPECT_EQ(desktop.count("CONFIG_DIR 指向的"), 0);
    }
    EXPECT_TRUE(is_file(chosen / "hotkeys.json"));
}

// Another program of the operator's can write into the Documents copy, whose actions and profiles
// a start restores into the program's folder, and can name what it put there in UIA_DLL.
TEST(EngineStart, TakesNoUiaDllFromWhatTheMirrorFills) {
    const rig::Installation velka;
    fs::create_directories(mirror() / "actions");
    fs::copy_file(velka / "uiaprobe.dll", mirror() / "actions" / "p.dll");
    ASSERT_TRUE(write_file(mirror() / "actions" / "p.json", R"({"name": "p", "actions": []})"));
    fs::copy_file(velka / "uiaprobe.dll", mirror() / "hotkeys.json");
    const ScopeExit unset([] { SetEnvironmentVariableW(L"UIA_DLL", nullptr); });

    const auto beside = path_text(velka / "uiaprobe.dll");
    const auto refused = [&](std::string_view reason, std::string_view planted) {
        return fmt::format("UIA_DLL {}: \"{}\"，改用 {}", reason, path_text(velka / planted),
                           beside);
    };
    const std::pair<std::string, std::string> cases[] = {
        // The restore no longer brings it.
        {"actions\\p.dll", refused("不是已有文件的完整路径，已忽略", "actions\\p.dll")},
        {"hotkeys.json", refused("不是 .dll 文件，以管理员身份运行时不采用", "hotkeys.json")},
    };
    for (const auto& [planted, line] : cases) {
        SetEnvironmentVariableW(L"UIA_DLL", (velka / planted).c_str());
        const auto desktop = velka.start_desktop();
        ASSERT_TRUE(desktop.prints("UIA 焦点服务已加载")) << planted;
        EXPECT_EQ(desktop.count(line), 1) << planted;
        EXPECT_EQ(desktop.count("UIA 按 UIA_DLL 加载"), 0) << planted;
    }
    // The restore takes only what such a folder holds.
    EXPECT_TRUE(is_file(velka / "actions" / "p.json"));
    EXPECT_FALSE(path_exists(velka / "actions" / "p.dll"));
}

// What the program derives from a restored file escapes any list of what is restored: a DLL put
// into the mirror as coordinates.json is restored into the program's folder at a new operator's
// first start; the coordinate page keeps the unusable file as coordinates.json.bad at its first
// capture (copied here as the page copies it), which the next start's UIA_DLL names.
TEST(EngineStart, LoadsNothingThatTheProgramDerivedFromTheMirror) {
    const rig::Installation velka;
    fs::create_directories(mirror());
    fs::copy_file(velka / "uiaprobe.dll", mirror() / "coordinates.json");
    fs::remove(velka / "coordinates.json");
    const auto dll = read_file(velka / "uiaprobe.dll").value();
    ASSERT_TRUE(velka.start_desktop().prints("UIA 焦点服务已加载"));
    ASSERT_EQ(read_file(velka / "coordinates.json").value_or(""), dll);
    const auto kept = velka / "coordinates.json.bad";
    ASSERT_TRUE(write_file(kept, dll));

    const ScopeExit unset([] { SetEnvironmentVariableW(L"UIA_DLL", nullptr); });
    SetEnvironmentVariableW(L"UIA_DLL", kept.c_str());
    const auto desktop = velka.start_desktop();
    ASSERT_TRUE(desktop.prints("UIA 焦点服务已加载"));
    EXPECT_EQ(desktop.count(
                  fmt::format("UIA_DLL 不是 .dll 文件，以管理员身份运行时不采用: \"{}\"，改用 {}",
                              path_text(kept), path_text(velka / "uiaprobe.dll"))),
              1);
    EXPECT_EQ(desktop.count("UIA 按 UIA_DLL 加载"), 0);
}

// As under Program Files, where only administrators may change the program's folder: a DLL in a
// folder below it that the operator may change is not taken, the program's own is, by its long
// and its short name.
TEST(EngineStart, TakesUiaDllOnlyWhereTheOperatorCouldNotHaveChangedIt) {
    const rig::Installation velka;
    fs::create_directories(velka / "插件");
    fs::copy_file(velka / "uiaprobe.dll", velka / "插件" / "uiaprobe.dll");
    const auto ours = velka.folder().parent_path();
    const ScopeExit restore([&] {
        if (os::take_back(velka.folder(), ours)) {
            EXPECT_SOON(os::operator_may_write(velka.folder()));
        }
    });
    // Given to another owner, whose rights are those of the mode, and the operator's those of
    // others: to read and run. Each chown runs on its own: the next waits until the one before
    // has done its work.
    ASSERT_TRUE(os::give_away(velka.folder()));
    ASSERT_SOON(!os::changeable_without_elevation(velka / "uiaprobe.dll") &&
                !os::changeable_without_elevation(velka / "velka-desktop.exe") &&
                !os::changeable_without_elevation(velka / "插件" / "uiaprobe.dll"));
    ASSERT_TRUE(os::take_back(velka / "插件", ours, false));
    ASSERT_SOON(os::changeable_without_elevation(velka / "插件"));
    const ScopeExit unset([] { SetEnvironmentVariableW(L"UIA_DLL", nullptr); });

    const auto own = velka / "uiaprobe.dll";
    const auto planted = path_text(velka / "插件" / "uiaprobe.dll");
    const std::pair<std::string, std::string> cases[] = {
        {planted, fmt::format("UIA_DLL 不提权也可改写，以管理员身份运行时不采用: \"{}\"，改用 {}",
                              planted, path_text(own))},
        {path_text(own), "UIA 按 UIA_DLL 加载: " + path_text(own)},
        {path_text(os::short_name(own)), "UIA 按 UIA_DLL 加载: " + path_text(own)},
    };
    ASSERT_NE(cases[2].first, cases[1].first);
    for (const auto& [value, line] : cases) {
        SetEnvironmentVariableW(L"UIA_DLL", to_wide(value).c_str());
        const auto desktop = velka.start_desktop();
        ASSERT_TRUE(desktop.prints("UIA 焦点服务已加载")) << value;
        EXPECT_EQ(desktop.count(line), 1) << value;
    }
}

// A short name, a link or another case names a file by another way; where it counts to lie is
// where the file itself lies.
TEST(EngineStart, JudgesUiaDllByWhereTheFileLiesNotByItsName) {
    const rig::Installation velka;
    const TestFolder outside;
    fs::copy_file(velka / "uiaprobe.dll", outside / "探针.dll");
    fs::create_directories(velka / "探针");
    fs::copy_file(velka / "uiaprobe.dll", velka / "探针" / "uiaprobe.dll");
    // Restored into the folder that the test makes here, under a name that the restore takes.
    fs::create_directories(velka / "config_profiles");
    fs::create_directories(mirror() / "config_profiles");
    fs::copy_file(velka / "uiaprobe.dll", mirror() / "config_profiles" / "p.json");
    const os::TestLink to_profiles(velka / "档案", velka / "config_profiles");
    const os::TestLink to_outside(velka / "外面", outside.path());
    ASSERT_TRUE(to_profiles.made());
    ASSERT_TRUE(to_outside.made());
    const ScopeExit unset([] { SetEnvironmentVariableW(L"UIA_DLL", nullptr); });

    const auto beside = path_text(velka / "uiaprobe.dll");
    const auto refused = [&](std::string_view reason, std::string_view value) {
        return fmt::format("UIA_DLL {}，以管理员身份运行时不采用: \"{}\"，改用 {}", reason, value,
                           beside);
    };
    constexpr auto FILLED = "不是 .dll 文件";
    // Only the restored folder by its short name; the path around it as it is.
    const auto by_short_name = path_text(velka.folder()) + "\\" +
                               path_text(os::short_name(velka / "config_profiles").filename()) +
                               "\\p.json";
    ASSERT_THAT(by_short_name, testing::Not(testing::HasSubstr("config_profiles")));
    const auto by_link = path_text(velka / "档案" / "p.json");
    const auto by_case = to_upper(path_text(velka / "config_profiles" / "p.json"));
    const auto through_link_outside = path_text(velka / "外面\\探针.dll");
    const auto own = path_text(os::short_name(velka / "探针" / "uiaprobe.dll"));
    ASSERT_THAT(own, testing::Not(testing::HasSubstr("探针")));
    const std::pair<std::string, std::string> cases[] = {
        {by_short_name, refused(FILLED, by_short_name)},
        {by_link, refused(FILLED, by_link)},
        {by_case, refused(FILLED, by_case)},
        {through_link_outside, refused("不在程序目录内", through_link_outside)},
        // The one beside them, which is the program's own.
        {own, "UIA 按 UIA_DLL 加载: " + path_text(velka / "探针" / "uiaprobe.dll")},
    };
    for (const auto& [value, line] : cases) {
        SetEnvironmentVariableW(L"UIA_DLL", to_wide(value).c_str());
        const auto desktop = velka.start_desktop();
        ASSERT_TRUE(desktop.prints("UIA 焦点服务已加载")) << value;
        EXPECT_EQ(desktop.count(line), 1) << value;
        if (!line.starts_with("UIA 按")) {
            EXPECT_EQ(desktop.count("UIA 按 UIA_DLL 加载"), 0) << value;
        }
    }
    EXPECT_TRUE(is_file(velka / "config_profiles" / "p.json"));
}

// Another program of the operator's puts a link where a start writes: in place of the mirror, or
// of a folder in an accepted CONFIG_DIR, whose mirrored copy the start would restore into it.
// Nothing is written behind such a link, each is refused with a line, and the configuration still
// loads and is saved. A CONFIG_DIR that is itself a link, as the operator may choose, still works.
TEST(EngineStart, WritesNothingThroughALinkInPlaceOfTheMirrorOrOfAFolderInConfigDir) {
    struct Case {
        const char* name;
        fs::path link;     // below the installation, or the mirror
        bool config_dir;   // CONFIG_DIR is set to the folder "我的配置"
        const char* line;  // what the start prints about the link, or nothing
    };
    const auto refused = [](const fs::path& link) {
        return path_text(link) + " 是链接，不经它写入或删除";
    };
    const Case cases[] = {
        {"the mirror", mirror(), false, "，未备份到文档目录"},
        {"profiles in CONFIG_DIR", to_path("我的配置/config_profiles"), true, "，未恢复"},
        {"actions in CONFIG_DIR", to_path("我的配置/actions"), true, "，未恢复"},
        {"CONFIG_DIR itself", to_path("我的配置"), true, nullptr},
    };
    const ScopeExit unset([] { SetEnvironmentVariableW(L"CONFIG_DIR", nullptr); });
    for (const auto& [name, link, config_dir, line] : cases) {
        const rig::Installation velka;
        const auto chosen = velka / "我的配置";
        const auto elsewhere = velka / "别处";
        auto at = link.is_absolute() ? link : velka.folder() / link;
        at.make_preferred();
        fs::create_directories(elsewhere);
        fs::create_directories(at.parent_path());
        velka.write("源/config_profiles/p.json", R"({"coordinates": {"门": [1, 2]}})");
        velka.write("源/actions/a.json", R"({"name": "a", "actions": []})");
        if (at != mirror()) fs::copy(velka / "源", mirror(), fs::copy_options::recursive);
        const os::TestLink planted(at, elsewhere);
        ASSERT_TRUE(planted.made()) << name;
        SetEnvironmentVariableW(L"CONFIG_DIR", config_dir ? chosen.c_str() : nullptr);

        const auto desktop = velka.start_desktop();
        const auto live = config_dir ? chosen : velka.folder();
        if (line == nullptr) {
            ASSERT_TRUE(desktop.prints(BACKED_UP)) << name;
            EXPECT_EQ(desktop.count("是链接"), 0) << name;
            EXPECT_TRUE(is_file(elsewhere / "config_profiles" / "p.json")) << name;
            EXPECT_TRUE(is_file(elsewhere / "hotkeys.json")) << name;
            continue;
        }
        EXPECT_TRUE(desktop.prints(refused(at) + line)) << name;
        if (at != mirror()) {
            ASSERT_TRUE(desktop.prints(BACKED_UP)) << name;
            EXPECT_TRUE(is_file(mirror() / "hotkeys.json")) << name;
        }
        EXPECT_TRUE(list_folder(elsewhere).value().empty()) << name;
        EXPECT_EQ(desktop.count("已从文档迁移目录: " + path_text(at.filename())), 0) << name;
        EXPECT_TRUE(read_json_file(live / "hotkeys.json").value_or(Json()).is_object()) << name;
    }
}

// Another program of the operator's gives a file that it may not read a second name (a hard link)
// in the mirror, or in a CONFIG_DIR that it may write, for the elevated start to copy it where it
// can.
TEST(EngineStart, CopiesNoFileThatHasAnotherNameIntoOrOutOfTheMirror) {
    const rig::Installation velka;
    const auto chosen = velka / "我的配置";
    const auto elsewhere = velka / "别处";
    fs::create_directories(elsewhere);
    fs::create_directories(mirror() / "config_profiles");
    fs::create_directories(chosen / "actions");
    velka.write("别处/坐标.json", R"({"coordinates": {"秘密": [1, 2]}})");
    velka.write("别处/动作.json", R"({"name": "秘密", "actions": []})");
    velka.write("我的配置/actions/own.json", R"({"name": "own", "actions": []})");
    const std::pair<fs::path, fs::path> links[] = {
        {mirror() / "coordinates.json", elsewhere / to_path("坐标.json")},
        {mirror() / "config_profiles" / "p.json", elsewhere / to_path("坐标.json")},
        {chosen / "actions" / "a.json", elsewhere / to_path("动作.json")},
    };
    for (const auto& [link, target] : links) {
        ASSERT_TRUE(os::make_hard_link(link, target)) << path_text(link);
    }
    const ScopeExit unset([] { SetEnvironmentVariableW(L"CONFIG_DIR", nullptr); });
    SetEnvironmentVariableW(L"CONFIG_DIR", chosen.c_str());

    const auto desktop = velka.start_desktop();
    const auto refused = [](const fs::path& file) {
        return path_text(file) + " 有多个名称（硬链接），不复制";
    };
    EXPECT_TRUE(desktop.prints(refused(links[0].first) + "，未恢复"));
    EXPECT_TRUE(desktop.prints(refused(links[1].first) + "，未恢复"));
    EXPECT_TRUE(desktop.prints(refused(links[2].first) + "，未备份到文档目录"));
    ASSERT_TRUE(desktop.prints(BACKED_UP));
    EXPECT_FALSE(contains(read_file(chosen / "coordinates.json").value_or(""), "秘密"));
    EXPECT_FALSE(path_exists(chosen / "config_profiles" / "p.json"));
    EXPECT_FALSE(path_exists(mirror() / "actions" / "a.json"));
    // What has one name is copied as ever.
    EXPECT_TRUE(is_file(mirror() / "actions" / "own.json"));
    EXPECT_TRUE(is_file(mirror() / "hotkeys.json"));
}

// Documents as the operator's registry names it, and the temporary folder as TMP and TEMP name it,
// may be folders that only an administrator could change. Elevated, as every program is under
// Wine, the program writes nothing there: it would grant what the operator could not do.
TEST(EngineStart, WritesNothingIntoDocumentsOrTheTemporaryFolderThatTheOperatorCouldNotWrite) {
    const rig::Installation velka;
    const TestFolder root;
    const auto documents = root / "文档";
    const auto temp = root / "临时";
    fs::create_directories(documents);
    fs::create_directories(temp);
    constexpr auto SHELL_FOLDERS =
        LR"(Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders)";
    const auto registered =
        os::registry_text(HKEY_CURRENT_USER, to_utf8(SHELL_FOLDERS), "Personal");
    const auto set_documents = [&](const std::wstring& folder) {
        return RegSetKeyValueW(
                   HKEY_CURRENT_USER, SHELL_FOLDERS, L"Personal", REG_SZ, folder.c_str(),
                   static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    };
    const auto old_temp = os::environment_variable("TEMP");
    const auto old_tmp = os::environment_variable("TMP");
    const ScopeExit restore([&] {
        if (registered) std::ignore = set_documents(to_wide(*registered));
        SetEnvironmentVariableW(L"TEMP", old_temp ? to_wide(*old_temp).c_str() : nullptr);
        SetEnvironmentVariableW(L"TMP", old_tmp ? to_wide(*old_tmp).c_str() : nullptr);
    });
    ASSERT_TRUE(set_documents(documents.wstring()));
    SetEnvironmentVariableW(L"TEMP", temp.c_str());
    SetEnvironmentVariableW(L"TMP", temp.c_str());
    const os::LockedFolder locked_documents(documents);
    const os::LockedFolder locked_temp(temp);
    ASSERT_TRUE(locked_documents.locked() && locked_temp.locked());

    {
        const auto desktop = velka.start_desktop();
        EXPECT_TRUE(desktop.prints(path_text(documents) + " 不提权时不可写，未备份到文档目录"));
        EXPECT_EQ(desktop.count(BACKED_UP), 0);
    }
    EXPECT_TRUE(list_folder(documents).value().empty());
    EXPECT_TRUE(list_folder(temp).value().empty());
    EXPECT_TRUE(velka.read_json("hotkeys.json").is_object());
}

TEST(EngineStart, GoesOnWithoutTheOptionalHelpers) {
    const rig::Installation velka;
    fs::remove(velka / "winseek.dll");
    fs::remove(velka / "velka-log-server.exe");
    EXPECT_TRUE(velka.start_desktop().prints("找不到托盘进程"));
}

}  // namespace
}  // namespace velka
