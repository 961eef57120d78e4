// The engine binds the target and follows it, by polling and by window events alike.

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tests/rig/rig.hpp"

namespace velka {
namespace {

constexpr double POLLING = 0.2;
constexpr double EVENTS = 0.05;
constexpr auto BOUND = "[主窗口监控] 事件驱动绑定窗口";
constexpr auto RELOADED = "✅ [reload] 完成";

std::string binding_of(const rig::Target& target) {
    return fmt::format("(pid={})", target.process().id);
}

bool caps_lock(const rig::Target& in_front) {
    return in_front.ask("caps_lock");
}

class Engine : public testing::TestWithParam<double> {
protected:
    Engine() {
        velka_.add_standin("bridge64.exe", "bin/bridge64.exe");
        velka_.write_json("hotkeys.json", {{"系统控制",
                                            {{"ctrl+shift+r", "重载配置"},
                                             {"ctrl+shift+t", "切换文本调试"},
                                             {"ctrl+shift+d", "切换调试模式"}}}});
        configure("热键监控线程间隔", GetParam());
    }

    void configure(const char* key, double value) const {
        velka_.patch_json("hotkeys.json", {{"全局设置", {{key, value}}}});
    }

    // Whether the last factors the bridge was sent are `last`, a factor sent again at once told
    // once: the child poll and the refresh worker each send the changes they see, so in polling
    // mode the bridge may hear one change from both.
    [[nodiscard]] bool bridge_ended_with(const std::vector<std::string>& last) const {
        std::vector<std::string> sent;
        std::istringstream log(velka_.read("bin/bridge64.log"));
        for (std::string line; std::getline(log, line) && !log.eof();) {
            constexpr std::string_view REQUEST = "SETSPEED ";
            if (!line.starts_with(REQUEST)) continue;
            line.erase(0, REQUEST.size());
            if (sent.empty() || sent.back() != line) sent.push_back(std::move(line));
        }
        return sent.size() >= last.size() && std::equal(last.rbegin(), last.rend(), sent.rbegin());
    }

    // Waits until the bridge has taken hold of the target, the last step of a binding.
    void await_injection(const rig::Target& target) const {
        ASSERT_SOON(contains(velka_.read("bin/bridge64.log"),
                             fmt::format("ENABLE {}\n", target.process().id)));
    }

    static void expect_caps_to_follow(const rig::Target& target, const rig::Target& other) {
        other.bring_to_front();
        EXPECT_SOON(!caps_lock(other));
        target.bring_to_front();
        EXPECT_SOON(caps_lock(target));
    }

    static void reload(const rig::Program& desktop) {
        const int before = desktop.count(RELOADED);
        rig::play("+Ctrl +Shift R -Shift -Ctrl");
        ASSERT_TRUE(desktop.prints(RELOADED, before + 1));
    }

    rig::Installation velka_;
};

TEST_P(Engine, BindsATargetThatStartsLaterAndAgainAfterItEnds) {
    const auto desktop = velka_.start_desktop();
    ASSERT_TRUE(desktop.prints("启动时未找到窗口"));
    const auto namesake = rig::Target::bystander("Velka设计拆单软件");

    const rig::Target crashing;
    await_injection(crashing);
    crashing.process().kill();

    const rig::Target closing;
    await_injection(closing);
    PostMessageW(closing.window(), WM_CLOSE, 0, 0);

    const rig::Target last;
    await_injection(last);
    EXPECT_EQ(desktop.count(BOUND), 3);
    EXPECT_EQ(desktop.count(binding_of(namesake)), 0);
}

TEST_P(Engine, FrontsARunningTargetAndCapsLockFollowsTheFocus) {
    const rig::Target target;
    target.ask("minimise", "");
    const auto other = rig::Target::bystander();
    const auto desktop = velka_.start_desktop();
    await_injection(target);
    EXPECT_FALSE(IsIconic(target.window()));
    EXPECT_EQ(GetForegroundWindow(), target.window());
    EXPECT_SOON(caps_lock(target));
    expect_caps_to_follow(target, other);

    // The way back through a dialog, which window events alone would miss.
    other.bring_to_front();
    EXPECT_SOON(!caps_lock(other));
    target.open_dialog("随便");
    EXPECT_SOON(caps_lock(target));
}

TEST_P(Engine, ASpeedWindowSetsTheSpeedAndTheBridgeEndsWithTheProgram) {
    const rig::Target target;
    const auto desktop = velka_.start_desktop();
    await_injection(target);
    target.open_dialog("更新孔槽");
    const auto bridge_log = [&] { return velka_.read("bin/bridge64.log"); };
    EXPECT_SOON(bridge_ended_with({"20"})) << bridge_log();

    configure("加速窗口速度倍率", 2.5);
    reload(desktop);
    EXPECT_SOON(bridge_ended_with({"20", "2.5"})) << bridge_log();
    target.close_dialog("更新孔槽");
    EXPECT_SOON(bridge_ended_with({"20", "2.5", "1"})) << bridge_log();

    ASSERT_EQ(velka_.running("bin/bridge64.exe").size(), 1);
    desktop.process().kill();
    EXPECT_SOON(velka_.running("bin/bridge64.exe").empty());
}

// The bridge starts after the speed window was seen, so it learns the factor only afterwards.
TEST_P(Engine, ANewBridgeIsSentTheFactorOfASpeedWindowAlreadyOpen) {
    const rig::Target target;
    target.open_dialog("更新孔槽");
    const auto desktop = velka_.start_desktop();
    await_injection(target);
    // Both senders may pass the factor on after the bridge is enabled; one of them must.
    const auto enable = fmt::format("ENABLE {}\n", target.process().id);
    const auto after_enable = [&] {
        const auto log = velka_.read("bin/bridge64.log");
        const auto at = log.rfind(enable);
        return at == std::string::npos ? std::string() : log.substr(at + enable.size());
    };
    EXPECT_SOON(contains(after_enable(), "SETSPEED 20\n")) << velka_.read("bin/bridge64.log");
}

TEST_P(Engine, AfterLeavingTheTargetOnlyEventTrackingPollsForItsReturn) {
    const auto other = rig::Target::bystander();
    const rig::Target target;
    const auto desktop = velka_.start_desktop();
    await_injection(target);
    rig::play("+Ctrl +Shift D -Shift -Ctrl");
    ASSERT_SOON(rig::visible_window("VelkaToast"));

    other.bring_to_front();
    EXPECT_TRUE(desktop.prints(GetParam() == EVENTS ? "[temp-focus-poll] 启动线程"
                                                    : "[temp-focus-poll] 轮询模式，跳过临时轮询"));
}

TEST_P(Engine, NoticesWhichOfTheTargetsWindowsComesToTheFront) {
    const rig::Target target;
    const auto desktop = velka_.start_desktop();
    await_injection(target);
    const int before = desktop.count("文本调试");
    rig::play("+Ctrl +Shift T -Shift -Ctrl");
    ASSERT_TRUE(desktop.prints("文本调试", before + 1));

    target.set_text("", "Velka设计拆单软件 订单号(../A123) 订单名称(衣柜)");
    target.open_dialog("生成拆单数据");
    EXPECT_TRUE(desktop.prints("主窗口标题解析订单失败"));
}

TEST_P(Engine, AReloadSwitchesTheTrackingAndSurvivesABrokenFile) {
    const auto other = rig::Target::bystander();
    const rig::Target target;
    const auto desktop = velka_.start_desktop();
    await_injection(target);

    const bool to_events = GetParam() == POLLING;
    configure("热键监控线程间隔", to_events ? EVENTS : POLLING);
    reload(desktop);
    EXPECT_EQ(desktop.count(to_events ? "启用钩子2成功" : "钩子2已禁用"), 1);
    expect_caps_to_follow(target, other);

    velka_.write("hotkeys.json", "{");
    reload(desktop);
    reload(desktop);
    EXPECT_EQ(desktop.count("[reload] 读 hotkeys.json 失败"), 2);
}

INSTANTIATE_TEST_SUITE_P(, Engine, testing::Values(POLLING, EVENTS), [](const auto& mode) {
    return mode.param == POLLING ? "Polling" : "Events";
});

}  // namespace
}  // namespace velka
