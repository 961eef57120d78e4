#include "runner/engine.hpp"

#include <gmock/gmock.h>

#include "base/channel.hpp"
#include "base/json.hpp"
#include "base/log.hpp"
#include "base/test_folder.hpp"
#include "hotkey/hooks.hpp"
#include "os/process.hpp"
#include "runner/action_hotkeys.hpp"
#include "runner/diagnostics.hpp"
#include "runner/main_loop.hpp"
#include "runner/order_title.hpp"
#include "runner/poll_control.hpp"
#include "runner/settings.hpp"
#include "tests/rig/program.hpp"

namespace velka::runner {
namespace {

using testing::HasSubstr;
using testing::Not;

std::string logged_by(const std::function<void()>& action) {
    auto log = make_channel<std::string>();
    set_log_sender(std::move(log.sender));
    action();
    set_log_sender({});
    std::string text;
    while (const auto line = log.receiver.try_receive()) text += *line + "\n";
    return text;
}

TEST(OrderFolderName, NeedsBothFieldsAndStaysInsideTheExportFolder) {
    EXPECT_EQ(order_folder_name("软件 订单名称( 衣(柜) 订单号(A123)"), "A123_ 衣(柜");
    for (const auto* title :
         {"订单号(A123)", "订单号（A123） 订单名称(衣柜)", "订单号() 订单名称(衣柜)",
          "订单号(A123) 订单名称(衣柜", R"(订单号(..\..\A) 订单名称(衣柜))",
          "订单号(A) 订单名称(/../x)", "订单号(C:) 订单名称(衣柜)"}) {
        EXPECT_EQ(order_folder_name(title), std::nullopt) << title;
    }
}

TEST(ActionHotkeys, SkipsUnusableFilesAndLetsTheLaterNameWin) {
    const TestFolder folder;
    const std::pair<const char*, const char*> files[] = {
        {"B.json", R"({"hotkey": "f5"})"},       {"C.json", R"({"hotkey": "　f6 "})"},
        {"a.左+右.json", R"({"hotkey": "F5"})"}, {"bad.json", R"({"hotkey": "hyper+?"})"},
        {"broken.json", R"({"hotkey": "f7")"},   {"Copy.JSON", R"({"hotkey": "f8"})"},
        {".json", R"({"hotkey": "f9"})"},        {"none.json", R"({"hotkey": null})"},
    };
    for (const auto& [name, text] : files) ASSERT_TRUE(write_file(folder / name, text));

    std::string table;
    for (const auto& binding : load_action_hotkeys(folder.path())) {
        table += fmt::format("{}={};", binding.hotkey, binding.function);
    }
    EXPECT_EQ(table, "F5=action:a.左+右;f6=action:C;");
    EXPECT_TRUE(load_action_hotkeys(folder / "missing").empty());
}

TEST(FocusTracking, IsEventDrivenUpToFiftyMilliseconds) {
    const std::pair<Json, bool> cases[] = {{0.05, true}, {-1, true}, {0.051, false}, {"0", false}};
    for (const auto& [interval, event_driven] : cases) {
        Json settings;
        settings["全局设置"]["热键监控线程间隔"] = interval;
        EXPECT_EQ(focus_tracking(settings).event_driven(), event_driven) << interval;
    }
}

TEST(LoopWaker, EndsItsWaitForAnItemAClosedChannelOrAMessage) {
    // A wait that nothing ends lasts its whole time, which the others must fall well short of.
    constexpr auto LONGEST = 20s;
    const LoopWaker waker;
    const auto waited = [&](Clock::duration longest) {
        const auto start = Clock::now();
        waker.wait(longest);
        return Clock::now() - start;
    };
    MSG left_over{};
    while (PeekMessageW(&left_over, nullptr, 0, 0, PM_REMOVE)) {
    }
    EXPECT_GE(waited(100ms), 90ms);

    auto channel = waker.channel<int>();
    channel.sender.send(1);
    EXPECT_LT(waited(LONGEST), LONGEST / 2) << "an item";
    channel.sender = {};
    EXPECT_LT(waited(LONGEST), LONGEST / 2) << "a closed channel";
    PostThreadMessageW(GetCurrentThreadId(), WM_APP, 0, 0);
    EXPECT_LT(waited(LONGEST), LONGEST / 2) << "a message";
}

TEST(Poll, RunsOneThreadAtATime) {
    const auto steps = make_channel<int>();
    Poll poll("test-poll", [sender = steps.sender] { sender.send(1); });
    EXPECT_FALSE(poll.stop());
    EXPECT_TRUE(poll.start(24h));
    EXPECT_FALSE(poll.start(24h));
    EXPECT_TRUE(poll.stop());
    EXPECT_TRUE(poll.start(0ms));
    EXPECT_TRUE(steps.receiver.receive_for(20s));
}

TEST(Engine, ShutsDownItsHookThreadAndTheBridgesAndSaysSo) {
    const TestFolder folder;
    const auto bridge_file = folder / "bridge64.exe";
    fs::copy_file(rig::standin_file("bridge64.exe"), bridge_file);
    const auto bridge = os::start_process({.program = bridge_file});
    ASSERT_TRUE(bridge);
    const auto events = make_channel<state::HookEvent>();
    auto hooks = hotkey::start_hook_manager(events.sender);
    ASSERT_TRUE(hooks);
    ASSERT_THAT(logged_by(report_process_status), HasSubstr("name=velka-hook\n"));

    EXPECT_THAT(logged_by([&] { shut_down_engine(std::move(*hooks)); }),
                HasSubstr("[启动] 👋 引擎已退出"));
    EXPECT_THAT(logged_by(report_process_status), Not(HasSubstr("name=velka-hook\n")));
    EXPECT_FALSE(bridge->running());
}

TEST(Diagnostics, ReportsNamedThreadsUnderTheirModule) {
    set_thread_name("velka-test");
    const auto report = logged_by(report_process_status);
    EXPECT_THAT(report, HasSubstr("[runner_test.exe] ★ ("));
    EXPECT_THAT(report, HasSubstr("  name=velka-test\n"));
}

TEST(Diagnostics, TrimsOnlyALargeProcess) {
    EXPECT_EQ(trim_target_memory(0).error().text(), "目标 PID 无效");
    EXPECT_THAT(trim_target_memory(0xFFFFF0).error().text(), HasSubstr(" (0x80070057)"));
    EXPECT_THAT(logged_by([] { EXPECT_TRUE(trim_target_memory(GetCurrentProcessId())); }),
                HasSubstr("MB < 500MB，跳过"));
}

}  // namespace
}  // namespace velka::runner
