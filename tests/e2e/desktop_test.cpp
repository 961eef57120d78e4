#include <windows.h>

#include <tlhelp32.h>
#include <winternl.h>

#include <functional>

#include <gmock/gmock.h>

#include "base/scope_exit.hpp"
#include "base/test_folder.hpp"
#include "os/folders.hpp"
#include "os/protection.hpp"
#include "os/test_link.hpp"
#include "tests/rig/rig.hpp"

namespace velka {
namespace {

constexpr auto TOOLTIP = "Velka助手";
constexpr int TRAY_COORD = 2;
constexpr int TRAY_QUIT = 5;
constexpr auto FIRST_START = "[desktop] 坐标为空 → 首次启动，打开坐标窗口";
constexpr auto COORD_FAILED = "coord 窗口创建失败";

TEST(Desktop, ASecondStartOnlyWakesTheFirstAndTheTrayEndsAll) {
    const rig::Installation velka;
    const auto desktop = velka.start_desktop();
    ASSERT_SOON(!velka.running("velka-log-server.exe").empty());

    const rig::Program second(velka / "velka-desktop.exe");
    EXPECT_SOON(rig::visible_window("VelkaToast"));
    EXPECT_EQ(second.exit_code(), 0U);
    EXPECT_THAT(second.lines(), testing::IsEmpty());

    ASSERT_SOON(rig::use_tray(TOOLTIP, TRAY_QUIT));
    EXPECT_EQ(desktop.exit_code(), 0U);
    EXPECT_EQ(desktop.count("[desktop] 程序退出 → 清理子进程"), 1);
    EXPECT_EQ(desktop.count("✅ [cleanup] 子进程清理完成"), 1);
}

// The real loader finds no runtime here, so every window fails to build.
TEST(Desktop, AWindowThatFailsToBuildLeavesTheHotkeysWorking) {
    const rig::Installation velka;
    velka.write("WebView2Loader.dll", read_file(rig::shipped_file("WebView2Loader.dll")).value());
    velka.write("coordinates.json", R"({"coordinates": {"门": [0, 0]}})");
    velka.write("actions/点.json", R"({"name": "点", "hotkey": "ctrl+f7", "actions": [
        {"type": "click", "x": 10, "y": 20, "window_title": "主窗口"}]})");
    const rig::Target target;
    const auto desktop = velka.start_desktop();
    ASSERT_TRUE(desktop.prints(FIRST_START));
    ASSERT_TRUE(desktop.prints(COORD_FAILED));

    ASSERT_SOON(rig::use_tray(TOOLTIP, TRAY_COORD));
    ASSERT_TRUE(desktop.prints(COORD_FAILED, 2));
    rig::play("F4");
    ASSERT_TRUE(desktop.prints(COORD_FAILED, 3));
    rig::play("+Ctrl F7 -Ctrl");
    EXPECT_SOON(contains(target.received(), "Left(10,20)"));
}

TEST(Desktop, WithoutTheRuntimeItSaysSoAndEndsWith1) {
    static constexpr auto KEY =
        LR"(Software\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5})";
    // Elevated, as every program under Wine is, only the machine's counts.
    const auto set_version = [](const std::wstring& version) {
        RegSetKeyValueW(HKEY_LOCAL_MACHINE, KEY, L"pv", REG_SZ, version.c_str(),
                        (version.size() + 1) * sizeof(wchar_t));
    };
    const ScopeExit restore([&] { set_version(L"1.0"); });
    const rig::Installation velka;
    const auto dismiss = [](std::string_view title) {
        ASSERT_SOON(rig::visible_window(title));
        PostMessageW(rig::visible_window(title), WM_CLOSE, 0, 0);
    };

    // Empty, longer than the 512 bytes that any version of the runtime takes, or one whose folder
    // is missing; the operator's own install, in the operator's folders, stays as it is.
    for (const auto& version : {std::wstring(), std::wstring(256, L'1'), std::wstring(L"2.0")}) {
        set_version(version);
        const rig::Program without_installer(velka / "velka-desktop.exe");
        dismiss("缺少运行环境");
        EXPECT_EQ(without_installer.exit_code(), 1U);
    }

    // With no input this stand-in ends at once, with 0, and has installed nothing.
    velka.add_standin("operator.exe", "MicrosoftEdgeWebview2Setup.exe");
    const rig::Program with_installer(velka / "velka-desktop.exe");
    dismiss("运行环境准备");
    dismiss("安装失败");
    EXPECT_EQ(with_installer.exit_code(), 1U);
}

// Elevated, as every program under Wine is; Wine gives a file or folder the permissions of its
// mode, and its owner the rights to change them: the owner and chmod decide what the operator
// could change without elevation.
TEST(Desktop, SaysSoWhenItsFolderOrAProgramInItCouldBeChangedWithoutElevation) {
    constexpr auto CHANGEABLE = " 不提权也可改写，程序可能已被替换";
    const rig::Installation velka;
    const auto ours = velka.folder().parent_path();
    const ScopeExit restore([&] {
        if (os::take_back(velka.folder(), ours) && os::change_mode("-R u+w", velka.folder())) {
            EXPECT_SOON(os::operator_may_write(velka.folder()));
        }
    });
    // As under Program Files: nothing in it may be changed without elevation, and the operator
    // owns none of it. What the program writes there meanwhile is the operator's under Wine, and
    // is given away again here.
    const auto lock_all = [&] {
        ASSERT_TRUE(os::give_away(velka.folder()));
        ASSERT_SOON(!os::changeable_without_elevation(velka.folder()));
    };

    lock_all();
    EXPECT_EQ(velka.start_desktop().count(CHANGEABLE), 0);

    // Any one right alone: adding to the folder, writing the program, or owning it, which lets
    // the operator grant itself the rest.
    const auto open = [&](const fs::path& path) { return os::change_mode("o+w", path); };
    const auto own = [&](const fs::path& path) { return os::take_back(path, ours, false); };
    const std::pair<fs::path, std::function<bool(const fs::path&)>> opened[] = {
        {velka / "winseek.dll", open}, {velka / "bin", open}, {velka.folder(), open},
        {velka / "winseek.dll", own},  {velka / "bin", own},  {velka.folder(), own}};
    for (const auto& [path, change] : opened) {
        lock_all();
        ASSERT_TRUE(change(path));
        ASSERT_SOON(os::changeable_without_elevation(path));
        const auto desktop = velka.start_desktop();
        EXPECT_EQ(desktop.count(path_text(path) + CHANGEABLE), 1) << path;
        EXPECT_EQ(desktop.count(CHANGEABLE), 1) << path;
        ASSERT_TRUE(os::change_mode("o-w", path));
    }

    // A link counts by what it leads to.
    lock_all();
    const TestFolder elsewhere;
    const os::TestLink link(velka / "外链", elsewhere.path());
    ASSERT_TRUE(link.made());
    EXPECT_EQ(velka.start_desktop().count(path_text(velka / "外链") + CHANGEABLE), 1);
}

// The files of the DLLs that a process has loaded.
std::vector<fs::path> loaded_files(DWORD process) {
    std::vector<fs::path> files;
    const auto snapshot =
        os::own_handle(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, process));
    MODULEENTRY32W entry{.dwSize = sizeof(entry)};
    for (BOOL more = snapshot && Module32FirstW(snapshot.get(), &entry); more;
         more = Module32NextW(snapshot.get(), &entry)) {
        files.emplace_back(entry.szExePath);
    }
    return files;
}

// The folders in Windows' own temporary folder that the stand-in runtime has kept its data in,
// sorted.
std::vector<std::string> runtime_data_folders() {
    std::wstring windows(MAX_PATH, L'\0');
    windows.resize(GetSystemWindowsDirectoryW(windows.data(), MAX_PATH));
    std::vector<std::string> folders;
    const auto temp = list_folder(fs::path(windows) / L"Temp").value();
    for (const auto& folder : temp) {
        if (is_folder(folder / "EBWebView")) folders.push_back(path_text(folder.filename()));
    }
    std::ranges::sort(folders);
    return folders;
}

// What another program of the operator's could set for the next start, in HKCU\Environment. The
// stand-in takes it as the runtime does: the browser's folder, whose code the loader brings into
// the program, and the data folder, in place of what the program asks for. Names of variables
// are taken without regard to case.
TEST(Desktop, ElevatedItLetsTheEnvironmentSteerNothingOfTheRuntime) {
    const rig::Installation velka;
    velka.add_standin("WebView2Loader.dll", "WebView2Loader.dll");
    const TestFolder browser;
    const auto planted = browser / "EBWebView\\x64\\EmbeddedBrowserWebView.dll";
    fs::create_directories(planted.parent_path());
    fs::copy_file(velka / "winseek.dll", planted);
    const TestFolder data;
    const std::pair<const wchar_t*, fs::path> overrides[] = {
        {L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", browser.path()},
        {L"webview2_user_data_folder", data.path()},
        {L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", L"--remote-debugging-port=9222"},
    };
    for (const auto& [name, value] : overrides) SetEnvironmentVariableW(name, value.c_str());
    const ScopeExit unset([&] {
        for (const auto& [name, value] : overrides) SetEnvironmentVariableW(name, nullptr);
    });

    const auto before = runtime_data_folders();
    const auto desktop = velka.start_desktop();
    // Without the relay of the stand-in the window fails, once its runtime has been made.
    ASSERT_TRUE(desktop.prints(COORD_FAILED));
    const auto loaded = loaded_files(desktop.process().id);
    EXPECT_THAT(loaded, testing::Not(testing::Contains(planted)));
    // The loader was given the folder of the runtime installed for all users.
    EXPECT_TRUE(std::ranges::any_of(loaded, [](const fs::path& file) {
        return contains(path_text(file), "webview-runtime\\1.0\\EBWebView");
    }));
    EXPECT_THAT(list_folder(data.path()).value(), testing::IsEmpty());
    // The data went where only administrators may write: a folder of its own, made for this start.
    std::vector<std::string> made;
    std::ranges::set_difference(runtime_data_folders(), before, std::back_inserter(made));
    EXPECT_THAT(made, testing::ElementsAre(testing::StartsWith("velka-webview-")));
}

// The names in another process's environment, read from its process parameters.
std::vector<std::wstring> environment_names(HANDLE process) {
    PROCESS_BASIC_INFORMATION basic{};
    if (NtQueryInformationProcess(process, ProcessBasicInformation, &basic, sizeof(basic),
                                  nullptr) != 0) {
        return {};
    }
    const auto read = [&](std::uintptr_t address, void* into, std::size_t size) {
        SIZE_T done = 0;
        return ReadProcessMemory(process, reinterpret_cast<const void*>(address), into, size,
                                 &done) &&
               done == size;
    };
    constexpr std::uintptr_t PARAMETERS_IN_PEB = 0x20;
    constexpr std::uintptr_t ENVIRONMENT_IN_PARAMETERS = 0x80;
    std::uintptr_t parameters = 0;
    std::uintptr_t environment = 0;
    if (!read(reinterpret_cast<std::uintptr_t>(basic.PebBaseAddress) + PARAMETERS_IN_PEB,
              &parameters, sizeof(parameters)) ||
        !read(parameters + ENVIRONMENT_IN_PARAMETERS, &environment, sizeof(environment))) {
        return {};
    }
    std::wstring block;
    for (wchar_t unit = 0;
         read(environment + block.size() * sizeof(wchar_t), &unit, sizeof(unit));) {
        if (unit == L'\0' && (block.empty() || block.back() == L'\0')) break;
        block.push_back(unit);
    }
    std::vector<std::wstring> names;
    for (std::size_t start = 0; start < block.size();) {
        const auto end = std::min(block.find(L'\0', start), block.size());
        const std::wstring_view entry(block.data() + start, end - start);
        names.emplace_back(entry.substr(0, entry.find(L'=', 1)));
        start = end + 1;
    }
    return names;
}

// The same rule for the ring menu and whatever else the program starts, which inherit what is
// left: Qt loads plugins from the folders and by the names that its variables give.
TEST(Desktop, ElevatedItKeepsNoVariableThatWouldSteerWhatItOrItsChildrenLoad) {
    const rig::Installation velka;
    const std::pair<const wchar_t*, bool> variables[] = {
        {L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", false},
        {L"webview2_user_data_folder", false},
        {L"QT_PLUGIN_PATH", false},
        {L"Qt_Qpa_Platform_Plugin_Path", false},
        {L"QT_QPA_PLATFORM", false},
        {L"WEBVIEW2", true},
        {L"MY_QT_PLUGIN_PATH", true},
        {L"VELKA_KEPT", true},
    };
    for (const auto& [name, kept] : variables) SetEnvironmentVariableW(name, L"C:\\别处");
    const ScopeExit unset([&] {
        for (const auto& [name, kept] : variables) SetEnvironmentVariableW(name, nullptr);
    });

    const auto desktop = velka.start_desktop();
    const auto names = environment_names(desktop.process().handle.get());
    ASSERT_THAT(names, testing::Contains(L"VELKA_KEPT"));
    for (const auto& [name, kept] : variables) {
        EXPECT_EQ(std::ranges::count(names, std::wstring(name)), kept ? 1 : 0) << to_utf8(name);
    }
}

}  // namespace
}  // namespace velka
