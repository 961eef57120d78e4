#include <gmock/gmock.h>

#include "base/scope_exit.hpp"
#include "base/test_folder.hpp"
#include "os/folders.hpp"
#include "os/held_file.hpp"
#include "os/library.hpp"
#include "os/system.hpp"
#include "os/test_link.hpp"
#include "tests/rig/rig.hpp"
#include "win/uia_probe.hpp"
#include "win/window.hpp"
#include "win/winwatch.hpp"

namespace velka::win {
namespace {

TEST(Bindings, NameWhatIsMissingAndKeepNothingLoaded) {
    const auto wrong = os::HeldFile::open(rig::shipped_file("winseek.dll")).value();
    EXPECT_EQ(WinWatch::start(wrong).error().text(),
              "符号 StartWindowHook 缺失: GetProcAddress failed");
    EXPECT_TRUE(UiaProbe::load(wrong).error().text().starts_with(
        "符号缺失: find_element_by_automationid_and_type: "));
    // The one beside the program, where there is none.
    EXPECT_THAT(UiaProbe::load(UiaprobeSource{.path = L"C:\\无\\uiaprobe.dll"}).error().text(),
                testing::StartsWith("DLL 加载失败: C:\\无\\uiaprobe.dll "));
    EXPECT_EQ(GetModuleHandleW(L"winseek.dll"), nullptr);
}

TEST(Bindings, TakeWhatTheyNeedOnlyFromBesideThemAndFromTheSystem) {
    const TestFolder own, elsewhere;
    fs::copy_file(rig::standin_file("loading/needs_neighbour.dll"), own / "needs_neighbour.dll");
    fs::copy_file(rig::standin_file("loading/neighbour.dll"), elsewhere / "neighbour.dll");
    const auto folder = fs::current_path();
    const auto path = os::environment_variable("PATH").value_or("");
    const ScopeExit restore([&] {
        fs::current_path(folder);
        SetEnvironmentVariableW(L"PATH", to_wide(path).c_str());
    });
    fs::current_path(elsewhere.path());
    SetEnvironmentVariableW(L"PATH", (elsewhere.path().wstring() + L";" + to_wide(path)).c_str());

    const auto needing = os::HeldFile::open(own / "needs_neighbour.dll").value();
    EXPECT_FALSE(os::Library::load(needing));
    fs::copy_file(elsewhere / "neighbour.dll", own / "neighbour.dll");
    fs::current_path(own.path());
    const auto loaded = os::Library::load(needing).value();
    EXPECT_EQ(loaded.find<int (*)()>("ask_neighbour")(), 42);
}

TEST(WinWatch, EventsReachTheChannelAndTheLibraryIsFreedAfterItsThread) {
    const rig::Target target;
    {
        const auto watch =
            WinWatch::start(os::HeldFile::open(rig::shipped_file("winwatch.dll")).value()).value();
        auto events = make_channel<WindowEvent>();
        const StopFlag stop;
        const auto thread = start_win_event_thread(watch, events.sender, stop).value();
        const ScopeExit stop_thread([&] { stop.stop(); });
        watch->register_hook2();
        ASSERT_SOON(watch->is_hook2_registered());

        HWND dialog = target.open_dialog("门");
        const auto event = events.receiver.receive_for(rig::PATIENCE);
        ASSERT_TRUE(event);
        EXPECT_EQ(std::tuple(event->kind, event->pid, event->hwnd),
                  std::tuple(WinEventKind::Foreground, target.process().id, dialog));
    }
    EXPECT_EQ(GetModuleHandleW(L"winwatch.dll"), nullptr);
    // A hook thread that had outlived its code would crash at this event.
    target.close_dialog("门");
}

TEST(UiaProbe, ServesTheFocusedFieldAndTheControlAtAPoint) {
    const rig::Target target;
    auto probe =
        UiaProbe::load(os::HeldFile::open(rig::shipped_file("uiaprobe.dll")).value()).value();
    EXPECT_EQ(probe->focus_is_text_edit(), false);
    EXPECT_FALSE(probe->set_focused_element_text("1"));

    target.focus("depth");
    EXPECT_EQ(probe->focus_is_text_edit(), true);
    EXPECT_TRUE(probe->set_focused_element_text("衣柜"));
    EXPECT_EQ(target.text("depth"), "衣柜");
    target.set_text("depth", std::string(5000, '7'));
    EXPECT_EQ(probe->focused_element()->text(), std::string(4096, '7'));

    target.ask("enable", "ok", false);
    const auto button =
        probe->element_from_point(client_to_screen(target.window(), target.centre("ok")).value());
    probe.reset();  // the element alone keeps the library loaded
    ASSERT_TRUE(button);
    EXPECT_EQ(button->automation_id(), "ok");
    EXPECT_EQ(button->is_enabled(), false);
}

TEST(UiaProbe, TakesUiaDllWhenElevatedOnlyFromInsideTheProgramsFolder) {
    const TestFolder program;
    const TestFolder elsewhere;
    ASSERT_TRUE(create_folders(program / "探针"));
    ASSERT_TRUE(write_file(program / "探针\\uia.dll", "dll"));
    ASSERT_TRUE(write_file(elsewhere / "uia.dll", "dll"));
    // A sibling whose name begins like the program's folder lies outside it.
    const auto sibling = to_path(path_text(program.path()) + " 2");
    ASSERT_TRUE(create_folders(sibling));
    ASSERT_TRUE(write_file(sibling / "uia.dll", "dll"));
    const ScopeExit remove_sibling([&] { std::ignore = os::remove_tree(sibling); });

    using enum UiaDllRefusal;
    struct Case {
        std::string uia_dll;
        bool elevated;
        UiaDllRefusal refusal;
        std::string reason = {};
    };
    constexpr auto OUTSIDE = "不在程序目录内";
    const auto inside = path_text(program / "探针\\uia.dll");
    const Case cases[] = {
        {inside, true, None},
        {to_upper(inside), true, None},
        {path_text(os::short_name(program / "探针")) + "\\uia.dll", true, None},
        {path_text(program / "探针\\..\\探针\\uia.dll"), true, None},
        {path_text(elsewhere / "uia.dll"), true, NotTheProgramsOwn, OUTSIDE},
        {path_text(elsewhere / "uia.dll"), false, None},
        {path_text(program / "..") + "\\" + path_text(elsewhere.path().filename()) + "\\uia.dll",
         true, NotTheProgramsOwn, OUTSIDE},
        {path_text(sibling / "uia.dll"), true, NotTheProgramsOwn, OUTSIDE},
        {path_text(program / "无.dll"), true, NotAFullPathOfAFile},
        {path_text(program / "探针"), false, NotAFullPathOfAFile},
        {"uia.dll", false, NotAFullPathOfAFile},
    };
    for (const auto& [uia_dll, elevated, refusal, reason] : cases) {
        const auto source = uiaprobe_source(uia_dll, program.path(), elevated);
        EXPECT_EQ(source.refusal, refusal) << uia_dll << " " << elevated;
        EXPECT_EQ(source.reason, reason) << uia_dll;
        // What is loaded is named as the system names it.
        const auto loaded = os::final_path(to_path(uia_dll));
        EXPECT_EQ(source.path, refusal == None ? *loaded : program / "uiaprobe.dll") << uia_dll;
        if (refusal == None) {
            EXPECT_EQ(loaded->filename(), "uia.dll") << uia_dll;
        }
        EXPECT_EQ(source.from_environment, refusal == None) << uia_dll;
        EXPECT_EQ(source.file != nullptr, refusal == None) << uia_dll;
    }
    EXPECT_EQ(uiaprobe_source(std::nullopt, program.path(), true).path, program / "uiaprobe.dll");
}

// Only a DLL counts, by the name that the system gives the file: whatever the program writes from
// outside has another (see os::Door), however it is named in UIA_DLL.
TEST(UiaProbe, TakesNothingButADllForUiaDllWhenElevated) {
    const TestFolder program;
    for (const auto* name : {"actions\\子\\p.json", "coordinates.json.bad", "探针\\uia.dll"}) {
        ASSERT_TRUE(create_folders((program / name).parent_path()));
        ASSERT_TRUE(write_file(program / name, "dll"));
    }
    using enum UiaDllRefusal;
    constexpr auto NO_DLL = "不是 .dll 文件";
    const std::tuple<std::string, bool, UiaDllRefusal, std::string> cases[] = {
        {"actions\\子\\p.json", true, NotTheProgramsOwn, NO_DLL},
        {"ACTIONS\\子\\..\\子\\P.JSON", true, NotTheProgramsOwn, NO_DLL},
        {"coordinates.json.bad", true, NotTheProgramsOwn, NO_DLL},
        {"coordinates.json.bad", false, None, ""},
        {"探针\\uia.dll", true, None, ""},
    };
    for (const auto& [name, elevated, refusal, reason] : cases) {
        const auto source = uiaprobe_source(path_text(program / name), program.path(), elevated);
        EXPECT_EQ(source.refusal, refusal) << name << " " << elevated;
        EXPECT_EQ(source.reason, reason) << name;
    }
    // Named by the short name that Windows makes up, it is still what it is.
    const auto by_short_name = path_text(os::short_name(program / "coordinates.json.bad"));
    EXPECT_EQ(uiaprobe_source(by_short_name, program.path(), true).reason, NO_DLL);
}

}  // namespace
}  // namespace velka::win
