#include "monitor/monitor.hpp"

#include <gtest/gtest.h>

#include "base/json.hpp"
#include "base/scope_exit.hpp"
#include "monitor/class_reject_filter.hpp"
#include "monitor/focus_debounce.hpp"
#include "monitor/monitor_config.hpp"
#include "state/flags.hpp"
#include "tests/rig/program.hpp"
#include "tests/rig/target.hpp"

namespace velka::monitor {
namespace {

TEST(MonitorConfig, TitlesMatchTheConfiguredKeywordsLiterally) {
    const struct {
        const char* keywords;
        const char* title;
        bool matches;
    } cases[] = {
        {"null", "新 Velka设计拆单软件 v2", true},
        {"null", "Zorvik软件", true},
        {"null", "软件 Velka", false},
        {R"("柜")", "柜", false},  // not a list, so the default stays
        {R"(["a.c", "柜"])", "衣柜", true},
        {R"(["a.c", "柜"])", "abc Velka软件", false},
        {R"([" 柜"])", "衣柜", false},
        {R"(["", "　", 5])", "anything", true},
        {R"(["", "柜"])", "anything", false},
    };
    for (const auto& c : cases) {
        Json settings;
        settings["主窗口配置"]["主窗口标题列表"] = *parse_json(c.keywords);
        EXPECT_EQ(load_monitor_config(settings).matches_title(c.title), c.matches)
            << c.keywords << " on " << c.title;
    }
}

TEST(MonitorConfig, AnEmptyClassListReplacesTheDefaultAndAMissingOneDoesNot) {
    const auto config = load_monitor_config(
        *parse_json(R"({"特殊窗口配置": {"特殊窗口标题": []}, "Capslock窗口配置": {}})"));
    EXPECT_TRUE(config.special_window_classes.empty());
    EXPECT_EQ(config.capslock_window_classes, MonitorConfig().capslock_window_classes);
}

TEST(MonitorConfig, TheTargetClassNeedsALowerCaseIdentifier) {
    EXPECT_TRUE(is_target_class("x HwndWrapper[Panelorix.exe;;0a1b-2c] y"));
    for (const auto* name : {"HwndWrapper[Panelorix.exe;;]", "HwndWrapper[Panelorix.exe;;0A]",
                             "HwndWrapper[Panelorix.exe;;0a", "HwndWrapper[Other.exe;;0a]", ""}) {
        EXPECT_FALSE(is_target_class(name)) << name;
    }
}

TEST(ClassRejectFilter, RejectsEachProgramOnceAndNeverTheTarget) {
    ClassRejectFilter filter;
    EXPECT_FALSE(filter.reject(""));
    EXPECT_FALSE(filter.reject("HwndWrapper[Panelorix.exe;;0a]"));
    EXPECT_EQ(filter.reject("HwndWrapper[Other.exe;;0a]")->name, "HwndWrapper[Other.exe;;*]");
    EXPECT_FALSE(filter.reject("HwndWrapper[Other.exe;;1b]"));

    for (std::size_t i = 1; i < ClassRejectFilter::CAPACITY; ++i) {
        ASSERT_FALSE(filter.reject(std::to_string(i))->clear_first);
    }
    EXPECT_FALSE(filter.reject("1"));
    EXPECT_TRUE(filter.reject("one too many")->clear_first);
    EXPECT_TRUE(filter.reject("1"));
}

TEST(FocusDebounce, WaitsOutABurstAndDropsALookInTheSilence) {
    using enum FocusDebounce::Verdict;
    const auto start = Clock::now();
    FocusDebounce debounce;
    debounce.schedule(start, false);
    debounce.schedule(start + 40ms, is_transition_class("Shell_TrayWnd"));
    EXPECT_EQ(debounce.take(start + 189ms), NotDue);
    EXPECT_EQ(debounce.take(start + 190ms), Due);
    EXPECT_EQ(debounce.take(start + 191ms), NotDue);

    debounce.silence(start + 1s);
    debounce.schedule(start + 1s, false);
    EXPECT_EQ(debounce.take(start + 1050ms), Silenced);
    EXPECT_FALSE(debounce.pending());
}

// Where the foreground hook cannot be set, the focus is left to the polls, at a binding as at a
// later try.
TEST(WindowMonitor, LeavesTheFocusToThePollsWhileHook2IsNotRegistered) {
    const ScopeExit restore([] {
        state::EVENT_DRIVEN_HOTKEYS = false;
        state::HOOK2_ACTIVE = false;
    });
    state::EVENT_DRIVEN_HOTKEYS = true;
    const rig::Target target;
    const auto events = make_channel<MonitorEvent>();
    const auto winwatch = os::HeldFile::open(rig::standin_file("winwatch-without-hook2.dll"));
    ASSERT_TRUE(winwatch);
    const auto started = WindowMonitor::start(*winwatch, load_monitor_config({}), events.sender);
    ASSERT_TRUE(started) << started.error().text();
    const auto& monitor = *started;
    const auto told = make_channel<bool>();
    monitor->set_tracking_listener(
        [sender = told.sender](bool by_events) { sender.send(by_events); });

    ASSERT_TRUE(std::holds_alternative<TargetBound>(events.receiver.receive_for(10s).value()));
    EXPECT_EQ(told.receiver.receive_for(10s), false);
    EXPECT_FALSE(state::HOOK2_ACTIVE);
    EXPECT_FALSE(monitor->enable_hook2());
    EXPECT_EQ(told.receiver.receive_for(10s), false);
    EXPECT_FALSE(state::HOOK2_ACTIVE);
}

}  // namespace
}  // namespace velka::monitor
