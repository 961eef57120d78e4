#include <map>

#include <gmock/gmock.h>

#include "actions/action_file.hpp"
#include "base/test_folder.hpp"
#include "config/config_dir.hpp"
#include "os/test_link.hpp"
#include "os/window_info.hpp"
#include "shell/app_windows.hpp"
#include "shell/commands/creator.hpp"
#include "shell/commands/dispatcher.hpp"
#include "state/flags.hpp"
#include "tests/rig/rig.hpp"

namespace velka::shell {
namespace {

using testing::AllOf;
using testing::HasSubstr;
using testing::StartsWith;

// The commands as a page calls them, on an empty configuration folder and without an engine.
class Commands : public testing::Test {
protected:
    Commands() {
        SetEnvironmentVariableW(L"CONFIG_DIR", folder_.path().c_str());
        EXPECT_TRUE(app_.ui.start());
        app_.coordinates.load();
    }

    // The result as JSON text, or "! " and the error.
    std::string call(std::string_view command, std::string_view arguments = "{}") {
        const auto answer =
            invoke_handler({app_, &window_, command, parse_json(arguments).value()});
        return answer ? compact_json(*answer) : "! " + answer.error().detail;
    }

    void write(std::string_view name, std::string_view text) const {
        ASSERT_TRUE(create_folders((folder_ / name).parent_path()));
        ASSERT_TRUE(write_file(folder_ / name, text));
    }

    [[nodiscard]] std::string read(std::string_view name) const {
        return read_file(folder_ / name).value_or("");
    }

    [[nodiscard]] std::string stored(std::string_view name, std::string_view key) const {
        return compact_json(member(parse_json(read(name)).value_or(Json()), key));
    }

    // A folder in the place of its sibling makes every write of the file fail.
    void block_writing(const std::string& name) const { write(name + ".tmp/x", ""); }

    // The creator's state, after the user-interface thread has caught up.
    Json creator(std::string_view key) {
        os::pump_messages();
        return member(app_.creator.snapshot(), key);
    }

    TestFolder folder_;
    App app_;
    PageWindow window_{{}, app_.ui, {}};
};

TEST_F(Commands, RefuseUnknownNamesAndIllFormedArguments) {
    for (const auto* name : {"", "Get_profile", "get_profile "}) {
        EXPECT_THAT(call(name), HasSubstr("不存在"));
    }
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"set_marker_size", R"({"size":7.0})", "size"},
        {"set_marker_size", R"({"size":2147483648})", "size"},
        {"set_marker_size", R"({"size":18446744073709551615})", "size"},
        {"set_marker_size", "[7]", "size"},
        {"set_main_visible", R"({"visible":1})", "visible"},
        {"set_coordinate", R"({"name":"a","coord":[1,2,3]})", "coord"},
        {"set_coordinate", R"({"name":"a","coord":[1.5,2]})", "coord"},
        {"set_coordinate", R"({"name":null,"coord":[]})", "name"},
        {"set_cycle_patterns", R"({"patterns":{"z":[1]}})", "patterns"},
        {"set_click_settings", R"({"settings":{"delay":"x"}})", "settings"},
        {"set_click_settings", "{}", "settings"},
        {"creator_add_input", "{}", "text"},
        {"creator_set_hotkey", R"({"hotkey":5})", "hotkey"},
    };
    for (const auto& [command, arguments, key] : cases) {
        EXPECT_THAT(call(command, arguments),
                    StartsWith(fmt::format("! 命令 {} 的参数 {} 无效", command, key)));
    }
    EXPECT_EQ(read("coordinates.json"), "");
    EXPECT_EQ(call("creator_set_hotkey", R"({"other":1})"), "null");
}

TEST_F(Commands, NoNameLeavesItsFolder) {
    write("hotkeys.json", R"({"核心功能":{}})");
    call("creator_add_select_all");
    for (const auto* name : {"../hotkeys", "..\\hotkeys", "C:x", "NUL"}) {
        const auto arguments = compact_json({{"name", name}, {"actions", Json::array()}});
        for (const auto* command :
             {"load_action", "get_action_hotkey", "save_action_with_hotkey", "creator_load",
              "delete_action_with_hotkey", "save_as_profile", "load_profile", "delete_profile"}) {
            EXPECT_THAT(call(command, arguments), HasSubstr("不可用")) << command << name;
        }
        call("creator_set_name", arguments);
        EXPECT_THAT(call("creator_save"), HasSubstr("不可用"));
    }
    EXPECT_EQ(list_folder(folder_.path())->size(), 1U);
    EXPECT_EQ(read("hotkeys.json"), R"({"核心功能":{}})");
}

TEST_F(Commands, SettingsAreClampedAndSaved) {
    const std::tuple<std::string, std::string, std::string, std::string> cases[] = {
        {"set_marker_size", R"({"size":-2147483648})", "marker_size", "5"},
        {"set_preset_text_tab_count", R"({"n":15})", "preset_text_tab_count", "10"},
        {"set_dialog_alpha", R"({"alpha":0})", "dialog_alpha", "0.1"},
        {"set_cycle_patterns", R"({"patterns":{}})", "cycle_patterns", "{}"},
        {"set_click_settings", R"({"settings":{"delay":1}})", "click_settings",
         R"({"restore":true,"restore_delay":0.0,"delay":1.0,"post_delay":0.0})"},
        {"set_coordinate", R"({"name":"门","coord":[-1,2]})", "coordinates", R"({"门":[-1,2]})"},
        {"clear_coordinate", R"({"name":"门"})", "coordinates", "{}"},
        {"save_window_position", R"({"label":"a","x":-9,"y":2,"w":3,"h":4})", "window_positions",
         R"({"a":{"x":-9,"y":2,"width":3,"height":4}})"},
    };
    for (const auto& [command, arguments, key, expected] : cases) {
        EXPECT_EQ(call(command, arguments), "null");
        EXPECT_EQ(stored("coordinates.json", key), expected);
    }
}

TEST_F(Commands, ADamagedCoordinateFileIsKeptBeforeItIsReplaced) {
    const std::string damaged = R"({"coordinates":{"门":[1.5,2]}})";
    write("coordinates.json", damaged);
    write("coordinates.json.bad", "older");
    app_.coordinates.load();

    block_writing("coordinates.json.1.bad");
    EXPECT_THAT(call("save_profile"), StartsWith("! 保存失败: "));
    EXPECT_EQ(read("coordinates.json"), damaged);

    fs::remove_all(folder_ / "coordinates.json.1.bad.tmp");
    EXPECT_EQ(call("save_profile"), "null");
    EXPECT_EQ(call("save_profile"), "null");
    EXPECT_EQ(read("coordinates.json.1.bad"), damaged);
    EXPECT_EQ(list_folder(folder_.path())->size(), 3U);
}

TEST_F(Commands, ProfilesAreSavedLoadedAndDeleted) {
    const auto* const name = R"({"name":"柜 v1.2"})";
    call("set_coordinate", R"({"name":"门","coord":[1,2]})");
    EXPECT_EQ(call("save_as_profile", name), "null");
    EXPECT_THAT(call("save_as_profile", R"({"name":"默认配置"})"), StartsWith("! "));
    EXPECT_EQ(call("list_profiles"), R"(["默认配置","柜 v1.2"])");

    call("clear_all_coordinates");
    EXPECT_THAT(call("load_profile", name), HasSubstr(R"("门":[1,2])"));
    EXPECT_EQ(call("delete_profile", name), "null");
    EXPECT_THAT(call("delete_profile", name), StartsWith("! 删除失败: "));
    EXPECT_THAT(call("load_profile", name), StartsWith("! 加载失败: "));
    EXPECT_EQ(call("delete_profile", R"({"name":"默认配置"})"), "! 不能删除默认配置");
    EXPECT_EQ(stored("coordinates.json", "coordinates"), R"({"门":[1,2]})");
}

// Another program of the operator's puts a link in place of a folder of the configuration. Each
// writer that goes into such a folder refuses it, and neither writes nor removes behind it.
TEST_F(Commands, NoWriterGoesThroughALinkInPlaceOfAFolderOfTheConfiguration) {
    const auto config_dir = folder_.path();
    const auto action = actions::new_action_file("a", Json::array(), "甲");
    struct Case {
        const char* name;
        const wchar_t* folder;  // in the configuration folder, where the link goes
        std::function<void()> write;
    };
    const Case cases[] = {
        {"save_as_profile", config::PROFILES_FOLDER,
         [&] { EXPECT_THAT(call("save_as_profile", R"({"name":"柜"})"), StartsWith("! ")); }},
        {"delete_profile", config::PROFILES_FOLDER,
         [&] { EXPECT_THAT(call("delete_profile", R"({"name":"柜"})"), StartsWith("! ")); }},
        {"save_action_file", config::ACTIONS_FOLDER,
         [&] { EXPECT_FALSE(actions::save_action_file(config_dir, action)); }},
        {"mark_action_synced", config::ACTIONS_FOLDER,
         [&] { EXPECT_FALSE(actions::mark_action_synced(config_dir, action)); }},
        {"delete_action_file", config::ACTIONS_FOLDER,
         [&] { EXPECT_FALSE(actions::delete_action_file(config_dir, "柜")); }},
    };
    // What lies behind the link: a profile, and an action that the marking would take for its own.
    const std::map<std::string, std::string> victims = {
        {"柜.json", R"({"coordinates": {}})"},
        {"a.json",
         compact_json(
             {{"name", "a"}, {"actions", Json::array()}, {"action_id", action.action_id}})},
    };
    for (const auto& [name, folder, write] : cases) {
        const TestFolder elsewhere;
        for (const auto& [file, text] : victims) ASSERT_TRUE(write_file(elsewhere / file, text));
        const os::TestLink link(config_dir / folder, elsewhere.path());
        ASSERT_TRUE(link.made()) << name;
        write();
        EXPECT_EQ(list_folder(elsewhere.path()).value().size(), victims.size()) << name;
        for (const auto& [file, text] : victims) {
            EXPECT_EQ(read_file(elsewhere / file).value_or(""), text) << name << ": " << file;
        }
    }
}

TEST_F(Commands, HotkeysAreStoredAsGivenOrNotAtAll) {
    EXPECT_THAT(call("get_hotkeys"), StartsWith("! 读 hotkeys.json 失败: "));
    EXPECT_EQ(call("save_hotkeys", R"({"content":"{ \"b\":1,\n\"a\":2 }"})"), "null");
    EXPECT_THAT(call("save_hotkeys", R"({"content":"{"})"), StartsWith("! JSON 格式错误: "));
    block_writing("hotkeys.json");
    EXPECT_THAT(call("save_hotkeys", R"({"content":"{}"})"), StartsWith("! 写临时文件失败: "));
    EXPECT_EQ(call("get_hotkeys"), R"("{ \"b\":1,\n\"a\":2 }")");

    write("key_presets.json", "{\"1\":\"\xC3\xC5\"}");
    EXPECT_THAT(call("get_preset_texts"), StartsWith("! 读 key_presets.json 失败: "));
}

TEST_F(Commands, TheSpeedFactorIsReportedSavedOnlyWhenItIs) {
    write("hotkeys.json", "{ }");
    EXPECT_EQ(call("set_user_speed_factor", R"({"factor":3})"), "null");
    EXPECT_EQ(read("hotkeys.json"), "{ }");
    EXPECT_EQ(call("get_user_speed_factor"), "1.0");

    write("hotkeys.json", R"({"全局设置":{}})");
    EXPECT_EQ(call("set_user_speed_factor", R"({"factor":250})"), "null");
    state::SPEED_ENABLED = false;
    EXPECT_EQ(call("set_user_speed_factor", R"({"factor":4})"), "null");
    state::SPEED_ENABLED = true;
    block_writing("hotkeys.json");
    EXPECT_THAT(call("set_user_speed_factor", R"({"factor":5})"), StartsWith("! 保存失败: "));
    EXPECT_EQ(call("get_user_speed_factor"), "100.0");
    EXPECT_EQ(state::USER_SPEED_FACTOR, 100.0);
}

TEST_F(Commands, SavingAnActionRebindsIt) {
    write("hotkeys.json",
          R"({"核心功能":{"f5":"action:门","q":"左空","f6":"action:门","w":"右空"}})");
    const auto save = [&](std::string_view hotkey) {
        return call("save_action_with_hotkey",
                    fmt::format(R"({{"name":"门","actions":[42],"hotkey":{}}})", hotkey));
    };
    EXPECT_EQ(save(R"("ctrl+nothing")"), "! 无法解析热键: 'ctrl+nothing'");
    EXPECT_EQ(call("list_actions"), "[]");

    EXPECT_EQ(save(R"(" f7 ")"), "null");
    EXPECT_EQ(stored("hotkeys.json", "核心功能"), R"({"w":"右空","q":"左空","f7":"action:门"})");
    EXPECT_EQ(stored("actions/门.json", "actions"), "[42]");
    EXPECT_EQ(save("null"), "null");
    EXPECT_EQ(stored("hotkeys.json", "核心功能"), R"({"w":"右空","q":"左空"})");
    write("hotkeys.json", "[]");
    EXPECT_EQ(save("null"), "! hotkeys.json 缺 '核心功能' 分类");

    EXPECT_EQ(call("delete_action_with_hotkey", R"({"name":"门"})"), "null");
    EXPECT_EQ(call("delete_action_with_hotkey", R"({"name":"门"})"), "null");
    EXPECT_THAT(call("load_action", R"({"name":"门"})"), StartsWith("! 读 "));
}

TEST_F(Commands, TheCreatorSavesAndLoadsASequenceWithItsHotkey) {
    EXPECT_EQ(call("creator_save"), "! 动作名称为空");
    call("creator_new", R"({"name":"门"})");
    EXPECT_EQ(call("creator_save"), "! 没有动作可保存");
    call("creator_add_delay", R"({"seconds":2})");
    EXPECT_EQ(call("creator_execute"), "! engine 未注入");
    call("creator_set_hotkey", R"({"hotkey":"ctrl+"})");
    EXPECT_THAT(call("creator_save"), StartsWith("! 无法解析热键"));
    call("creator_set_hotkey", R"({"hotkey":" alt+1 "})");
    EXPECT_EQ(call("creator_save"), "null");
    EXPECT_EQ(call("get_action_hotkey", R"({"name":"门"})"), R"("alt+1")");

    write("actions/副本.json", read("actions/门.json"));
    call("creator_new", R"({"name":"别的"})");
    EXPECT_EQ(call("creator_load", R"({"name":"副本"})"), "null");
    EXPECT_THAT(call("creator_get_state"),
                StartsWith(R"({"name":"副本","actions":[{"type":"delay","seconds":2.0,)"
                           R"("description":"等待延迟: 2秒"}],"hotkey":"alt+1","selected":null)"));
}

TEST_F(Commands, CoordinatesAreCapturedInsideTheTargetOnly) {
    const auto* const name = R"({"name":"门"})";
    EXPECT_EQ(call("find_target"), "! 未找到Velka窗口");
    EXPECT_EQ(call("capture_coordinate", name), "! 目标窗口未绑定");
    const rig::Target target;
    EXPECT_EQ(call("test_coordinate", name), "! 坐标未设置");
    EXPECT_EQ(call("is_velka_foreground"), "true");

    rig::play(target.pointer_to({30, 40}));
    EXPECT_EQ(call("capture_coordinate", name), "[30,40]");
    rig::play(target.pointer_to({30, -5}));
    EXPECT_EQ(call("capture_coordinate", name), "! 坐标 (30, -5) 超出窗口范围");
    EXPECT_EQ(stored("coordinates.json", "coordinates"), R"({"门":[30,40]})");
}

TEST_F(Commands, ACapturedClickIsRecordedAndKeptFromTheTarget) {
    const rig::Target target;
    target.open_dialog("板件");
    const auto own = os::Window::create({.class_name = "Own",
                                         .style = WS_POPUP | WS_VISIBLE,
                                         .extended_style = WS_EX_TOPMOST,
                                         .width = 10,
                                         .height = 10},
                                        {});
    POINT in_dialog{12, 14};
    ClientToScreen(target.window("板件"), &in_dialog);
    const auto click = fmt::format("@{},{} Left", in_dialog.x, in_dialog.y);
    // Beginning a capture brings the main window to the front, and over this dialog.
    const auto begin_capture = [&] {
        call("creator_add_click");
        target.bring_to_front("板件");
        ASSERT_SOON(GetAncestor(WindowFromPoint(in_dialog), GA_ROOT) == target.window("板件"));
    };
    start_capturing(app_);

    begin_capture();
    rig::play("@5,5 Left " + click);
    ASSERT_BECOMES(creator("capturing"), false);
    EXPECT_THAT(compact_json(creator("actions")),
                AllOf(StartsWith(R"([{"type":"click","x":12,"y":14,)"), HasSubstr("板件")));

    begin_capture();
    rig::play("Esc");
    ASSERT_BECOMES(creator("capturing"), false);
    begin_capture();
    stop_capturing(app_);
    start_capturing(app_);
    rig::play(click);
    ASSERT_BECOMES(target.passed_through(), "Left(12,14)@板件");
    EXPECT_EQ(creator("actions").size(), 1U);
}

TEST_F(Commands, AWindowThatCannotBeBuiltPausesNothing) {
    open_app_window(app_, label::COORD);
    EXPECT_FALSE(state::HOTKEYS_PAUSED);
    EXPECT_FALSE(forward_f1_pressed(app_));
    EXPECT_EQ(call("show_hint", R"({"text":"门"})"), "null");
}

}  // namespace
}  // namespace velka::shell
