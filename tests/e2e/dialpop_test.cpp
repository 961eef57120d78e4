#include <random>

#include <gmock/gmock.h>

#include "base/scope_exit.hpp"
#include "base/test_folder.hpp"
#include "base/text.hpp"
#include "os/code_page.hpp"
#include "os/door.hpp"
#include "os/process.hpp"
#include "os/system.hpp"
#include "os/window_info.hpp"
#include "tests/rig/rig.hpp"

namespace velka {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr auto PROGRAM = "qt_menu/Velkadial.exe";
constexpr auto TITLE = "圆盘菜单";
// At this scale the window is 404 wide and its rings end at 77, 115 and 152.
constexpr auto DOCUMENT = R"({"scale_factor": 0.5, "action_files": [
    {"name": "封边", "file": "C:\\a\\封边.json", "extra": [1, 2.0]}, {"name": "b"}]})";
constexpr auto FIRST_ENTRY =
    R"(SELECTED:{"name": "\u5c01\u8fb9", "file": "C:\\a\\\u5c01\u8fb9.json", "extra": [1, 2.0]})";

class Dialpop : public testing::Test {
protected:
    rig::Program launch(const fs::path& program, std::string_view document) const {
        EXPECT_TRUE(write_file(folder / "菜单.json", document));
        return rig::Program(program, {"--config", path_text(folder / "菜单.json")});
    }

    // Opens the menu around the point 500,400.
    void start(const fs::path& program = rig::shipped_file(PROGRAM),
               std::string_view document = DOCUMENT) {
        rig::play("@500,400");
        menu.emplace(launch(program, document));
        ASSERT_THAT(next_lines(1), ElementsAre("MENU_SHOW"));
        window = rig::visible_window(TITLE);
        ASSERT_NE(window, nullptr);
    }

    // A copy in a temporary folder whose name a command interpreter would take apart.
    fs::path temporary_copy(std::string_view name) const {
        auto copy = folder / "a&b %OS%" / name;
        fs::create_directories(copy.parent_path());
        fs::copy_file(rig::shipped_file(PROGRAM), copy);
        return copy;
    }

    // Waits for `count` more lines, and takes all that have come.
    std::vector<std::string> next_lines(std::size_t count) {
        std::ignore = rig::eventually([&] { return menu->lines(taken).size() >= count; });
        auto lines = menu->lines(taken);
        taken += lines.size();
        for (auto& line : lines) line = os::decode_gbk(line);
        return lines;
    }

    std::vector<std::string> ask(std::string_view command, std::size_t count) {
        menu->send_line(command);
        return next_lines(count);
    }

    [[nodiscard]] std::string place() const {
        const RECT rect = os::window_rect(window).value_or(RECT{});
        return fmt::format("{},{} {}", rect.left, rect.top, rect.right - rect.left);
    }

    TestFolder folder;
    std::optional<rig::Program> menu;
    HWND window = nullptr;
    std::size_t taken = 0;
};

// Qt also reads logging rules from the operator's own folders, which it gives no way to skip:
// those put there change nothing of what Qt says. What it would take from the folder that it was
// built in is looked for in tests/e2e/started_elsewhere_test.py.
TEST_F(Dialpop, KeepsQtsLevelsWhateverRulesTheOperatorsFoldersSet) {
    SetEnvironmentVariableW(L"QT_FORCE_STDERR_LOGGING", L"1");
    const ScopeExit restore([&] { SetEnvironmentVariableW(L"QT_FORCE_STDERR_LOGGING", nullptr); });
    // What Qt says of itself in a run that shows the menu and ends.
    const auto qt_lines = [&] {
        auto ring = launch(rig::shipped_file(PROGRAM), DOCUMENT);
        EXPECT_TRUE(ring.prints("MENU_SHOW"));
        ring.send_line("EXIT");
        EXPECT_EQ(ring.exit_code(), 0U);
        auto lines = ring.lines();
        std::erase_if(lines, [](const std::string& line) { return !line.starts_with("qt."); });
        return lines;
    };
    const auto usual = qt_lines();

    const auto own = to_path(os::environment_variable("LOCALAPPDATA").value()) / "QtProject";
    ASSERT_TRUE(create_folders(own));
    const ScopeExit remove_own([&] { std::ignore = os::remove_tree(own); });
    ASSERT_TRUE(write_file(own / "qtlogging.ini", "[Rules]\n*.debug=true\n"));
    EXPECT_EQ(qt_lines(), usual);
}

TEST_F(Dialpop, FollowsItsLaunchersCommands) {
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_EQ(place(), "298,198 404");

    rig::play("@600,300");
    EXPECT_THAT(ask(" \n\n  SHOW \r", 2), ElementsAre("收到命令: SHOW", "MENU_SHOW"));
    EXPECT_EQ(place(), "298,198 404");
    EXPECT_THAT(ask("REPOSITION", 1), ElementsAre("收到命令: REPOSITION"));
    EXPECT_BECOMES(place(), "398,98 404");

    EXPECT_EQ(ask("SCALE:0.7:9\nSCALE:0.3\nSCALE:nan\nSCALE:\nDEBUG:ON", 5).size(), 5U);
    EXPECT_BECOMES(place(), "398,98 526");
    EXPECT_THAT(ask("show", 2), ElementsAre("收到命令: show", "未知命令: show"));
    EXPECT_THAT(ask("HIDE\nHIDE", 3), ElementsAre("收到命令: HIDE", "MENU_HIDE", "收到命令: HIDE"));
    EXPECT_FALSE(IsWindowVisible(window));

    // In a corner the window is pushed inwards, and the pointer follows its centre.
    rig::play("@3,3");
    EXPECT_THAT(ask("REPOSITION", 2), ElementsAre("收到命令: REPOSITION", "MENU_SHOW"));
    POINT pointer{};
    GetCursorPos(&pointer);
    EXPECT_EQ(fmt::format("{} {},{}", place(), pointer.x, pointer.y), "0,0 526 263,263");

    menu->send_line("EXIT\nSHOW");
    EXPECT_EQ(menu->exit_code(), 0U);
    EXPECT_THAT(next_lines(2), ElementsAre("收到命令: EXIT", "EXIT"));
}

TEST_F(Dialpop, ReportsTheChosenSectorAndHides) {
    ASSERT_NO_FATAL_FAILURE(start());
    // A sector without an entry, then the first one.
    rig::play("@450,380 Left @550,420 Left");
    EXPECT_THAT(next_lines(2), ElementsAre(FIRST_ENTRY, "MENU_HIDE"));

    rig::play("@500,400");
    EXPECT_THAT(ask("SHOW", 2), ElementsAre("收到命令: SHOW", "MENU_SHOW"));
    // The wheel's effect shows that the move before it has arrived.
    rig::play("WheelUp");
    ASSERT_BECOMES(place(), "298,198 434");
    rig::play("@535,465 +Right @545,485 -Right");
    ASSERT_BECOMES(place(), "308,218 434");
    rig::play("@546,486 Space");
    EXPECT_THAT(next_lines(2), ElementsAre(R"(SELECTED:{"name": "b"})", "MENU_HIDE"));
}

TEST_F(Dialpop, ClosingMinimisingAndTheTrayOnlyHideIt) {
    ASSERT_NO_FATAL_FAILURE(start());
    for (const WPARAM request : {SC_CLOSE, SC_MINIMIZE}) {
        PostMessageW(window, WM_SYSCOMMAND, request, 0);
        EXPECT_THAT(next_lines(1), ElementsAre("MENU_HIDE"));
        EXPECT_THAT(ask("SHOW", 2), ElementsAre("收到命令: SHOW", "MENU_SHOW"));
        EXPECT_BECOMES(place(), "298,198 404");
    }

    // What the task bar sends to Qt for a click on the icon.
    HWND tray = FindWindowW(nullptr, L"QTrayIconMessageWindow");
    for (const auto* event : {"MENU_HIDE", "MENU_SHOW"}) {
        PostMessageW(tray, WM_APP + 101, 0, WM_USER);
        EXPECT_THAT(next_lines(1), ElementsAre(event));
    }
    rig::play("Esc");
    EXPECT_THAT(next_lines(1), ElementsAre("EXIT"));
    EXPECT_EQ(menu->exit_code(), 0U);
}

TEST_F(Dialpop, AClickOnTheCentreEndsIt) {
    ASSERT_NO_FATAL_FAILURE(start());
    rig::play("Left");
    EXPECT_THAT(next_lines(1), ElementsAre("EXIT"));
    EXPECT_EQ(menu->exit_code(), 0U);
}

TEST_F(Dialpop, ALongPressCancelsAndStartsTheTool) {
    const auto program = temporary_copy("Velkadial.exe");
    const auto log = program.parent_path() / "debug_log.txt";
    fs::create_directory(log);  // so that it cannot be written
    ASSERT_NO_FATAL_FAILURE(start(program));
    rig::play("+Left");
    EXPECT_THAT(next_lines(1), ElementsAre("CANCELED"));
    // From a temporary folder a short click only hides the menu.
    rig::play("-Left Enter");
    EXPECT_THAT(next_lines(1), ElementsAre("MENU_HIDE"));

    fs::remove(log);
    temporary_copy("dialtune.exe");
    EXPECT_THAT(ask("SHOW", 2), ElementsAre("收到命令: SHOW", "MENU_SHOW"));
    rig::play("+Left");
    EXPECT_THAT(next_lines(2), ElementsAre("CANCELED", "EXIT"));
    rig::play("-Left");
    EXPECT_THAT(
        read_file(log).value_or(""),
        testing::EndsWith(" DEBUG: 单文件模式目录: " + path_text(log.parent_path()) + "\r\n"));
}

TEST_F(Dialpop, JunkOnItsInputHarmsNothing) {
    ASSERT_NO_FATAL_FAILURE(start());
    std::mt19937 random(7);
    std::string junk(100'000, '\0');
    for (char& byte : junk) byte = static_cast<char>(random());
    menu->send_line(junk + "\n\x1A\n%s%n{}\nSCALE:1e999\n\x81\n" + std::string(1'000'000, 'x'));
    menu->send_line("HIDE\nSHOW");
    ASSERT_TRUE(menu->prints("MENU_SHOW", 2));
    EXPECT_EQ(menu->count("MENU_HIDE"), 1);
    EXPECT_EQ(place(), "298,198 404");

    // Nor does the end of the input.
    menu->close_input();
    rig::play("@550,420 Left");
    EXPECT_TRUE(menu->prints(FIRST_ENTRY));
    EXPECT_TRUE(menu->process().running());
}

// dialpop reading from a stream that a launcher may hand it, and writing both its streams to a
// file.
class DialpopInput : public Dialpop {
protected:
    void start_reading(HANDLE input) {
        ASSERT_TRUE(write_file(folder / "菜单.json", DOCUMENT));
        SECURITY_ATTRIBUTES inherited{.nLength = sizeof(inherited), .bInheritHandle = TRUE};
        output_ = os::Handle(CreateFileW((folder / "output").c_str(), GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                         CREATE_ALWAYS, 0, nullptr));
        SetHandleInformation(input, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        STARTUPINFOW startup{.cb = sizeof(startup),
                             .dwFlags = STARTF_USESTDHANDLES,
                             .hStdInput = input,
                             .hStdOutput = output_.get(),
                             .hStdError = output_.get()};
        PROCESS_INFORMATION created{};
        auto command_line =
            to_wide(fmt::format("{} --config {}", path_text(rig::shipped_file(PROGRAM)),
                                os::quote_argument(path_text(folder / "菜单.json"))));
        ASSERT_TRUE(CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE,
                                   DETACHED_PROCESS, nullptr, nullptr, &startup, &created));
        reader_ = {.handle = os::Handle(created.hProcess), .id = created.dwProcessId};
        CloseHandle(created.hThread);
    }

    ~DialpopInput() override {
        if (reader_.handle) reader_.kill();
    }

    [[nodiscard]] std::string written() const {
        return os::decode_gbk(read_file(folder / "output").value_or(""));
    }

    os::Handle output_;
    os::Process reader_;
};

TEST_F(DialpopInput, SaysWhyItCannotReadItsInput) {
    // Opened for writing only, so that reading it fails.
    const os::Handle input(CreateFileW((folder / "input").c_str(), GENERIC_WRITE, 0, nullptr,
                                       CREATE_ALWAYS, 0, nullptr));
    ASSERT_NO_FATAL_FAILURE(start_reading(input.get()));
    // The menu itself goes on.
    EXPECT_BECOMES(contains(written(), "读取命令错误: ") && contains(written(), "MENU_SHOW"), true);
    EXPECT_TRUE(reader_.running());
}

// A pipe of messages hands on a write of nothing as a read of nothing, which is no end.
TEST_F(DialpopInput, TakesAWriteOfNothingForNoEnd) {
    const auto name = to_wide(fmt::format(R"(\\.\pipe\dialpop-{})", GetCurrentProcessId()));
    const os::Handle server(CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND,
                                             PIPE_TYPE_MESSAGE | PIPE_WAIT, 1, 4096, 4096, 0,
                                             nullptr));
    const os::Handle input(
        CreateFileW(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(server && input);
    ASSERT_NO_FATAL_FAILURE(start_reading(input.get()));
    EXPECT_BECOMES(contains(written(), "MENU_SHOW"), true);

    DWORD count = 0;
    ASSERT_TRUE(WriteFile(server.get(), "", 0, &count, nullptr));
    ASSERT_TRUE(os::write_all(server.get(), "HIDE\n"));
    EXPECT_BECOMES(contains(written(), "MENU_HIDE"), true);
}

TEST_F(Dialpop, RefusesWhatDescribesNoMenu) {
    const auto program = rig::shipped_file(PROGRAM);
    for (const auto* document : {"{", "null", "[]", R"({"action_files": []})"}) {
        const auto refused = launch(program, document);
        EXPECT_EQ(refused.exit_code(), 1U) << document;
        EXPECT_THAT(refused.lines(), IsEmpty()) << document;
    }
    const auto failed = launch(program, R"({"action_files": [{}], "scale_factor": "1"})");
    EXPECT_EQ(failed.exit_code(), 1U);
    EXPECT_EQ(failed.count("ERROR:"), 1);

    const std::pair<std::vector<std::string>, DWORD> cases[] = {
        {{}, 1},
        {{"--config=" + path_text(folder.path())}, 1},
        {{"--config"}, 2},
        {{"--config", "a", "b"}, 2},
        {{"--help"}, 0}};
    for (const auto& [arguments, code] : cases) {
        EXPECT_EQ(rig::Program(program, arguments).exit_code(), code) << join(arguments, " ");
    }
}

}  // namespace
}  // namespace velka
