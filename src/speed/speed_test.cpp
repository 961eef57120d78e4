#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "base/json.hpp"
#include "base/scope_exit.hpp"
#include "os/process.hpp"
#include "speed/bridge_client.hpp"
#include "speed/window_speed.hpp"
#include "state/flags.hpp"
#include "win/window_manager.hpp"

namespace velka::speed {
namespace {

constexpr auto PIPE_NAME = R"(\\.\pipe\velka-test)";

// Serves one client, with one reply for each request while they last; then stays silent.
class Bridge {
public:
    explicit Bridge(std::vector<std::string> replies)
        : thread_([this, replies = std::move(replies)] { serve(replies); }) {}

    // Waits until the replies are used up and goes away.
    std::string finish() {
        thread_.join();
        pipe_.reset();
        return received_;
    }

private:
    void serve(const std::vector<std::string>& replies) {
        ConnectNamedPipe(pipe_.get(), nullptr);
        for (const auto& reply : replies) {
            received_ += os::read_some(pipe_.get());
            EXPECT_TRUE(os::write_all(pipe_.get(), reply));
        }
    }

    os::Handle pipe_ = os::own_handle(
        CreateNamedPipeA(PIPE_NAME, PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 512, 512, 0, nullptr));
    std::string received_;
    std::jthread thread_;
};

TEST(BridgePipe, KeepsItsConnectionAndFindsARestartedBridge) {
    BridgePipe pipe(PIPE_NAME);
    EXPECT_EQ(pipe.request("GETSPEED"), std::nullopt);

    Bridge first({" OK\r\n", "\xFF"});
    EXPECT_EQ(pipe.request("INJECT 7"), "OK");
    EXPECT_EQ(pipe.request("ENABLE 7"), "\uFFFD");
    EXPECT_EQ(first.finish(), "INJECT 7\nENABLE 7\n");

    Bridge second({std::string(300, 'x')});
    EXPECT_EQ(pipe.request("GETSPEED"), std::string(256, 'x'));
}

TEST(BridgePipe, GivesUpOnASilentBridge) {
    const Bridge silent({});
    EXPECT_EQ(BridgePipe(PIPE_NAME, 100ms).request("GETSPEED"), std::nullopt);
}

TEST(WindowSpeedState, SendsOnlyChanges) {
    const ScopeExit restore([] {
        state::SPEED_ENABLED = true;
        state::USER_SPEED_FACTOR = 1;
    });
    const SpeedWindow window{nullptr, "更新孔槽"};
    WindowSpeedState speed;
    EXPECT_EQ(speed.update({}, 20), std::nullopt);
    EXPECT_EQ(speed.update(window, 20), 20);
    EXPECT_EQ(speed.update(window, 20.0005), std::nullopt);
    speed.forget_factor();
    EXPECT_EQ(speed.update(window, 20), 20);

    state::USER_SPEED_FACTOR = 2.5;
    EXPECT_EQ(speed.update({}, 20), 2.5);
    state::SPEED_ENABLED = false;
    EXPECT_EQ(speed.update(window, 20), 1);
}

// A bridge that takes a request and never answers holds up the caller that sent it, no other.
TEST(SpeedControl, ASilentBridgeHoldsUpOnlyTheCallerThatSends) {
    const ScopeExit restore([] { state::USER_SPEED_FACTOR = 1; });
    auto silent =
        os::own_handle(CreateNamedPipeA(R"(\\.\pipe\OpenSpeedyBridge64)", PIPE_ACCESS_DUPLEX,
                                        PIPE_TYPE_BYTE, 1, 512, 512, 0, nullptr));
    SpeedControl control(win::create_window_manager({}), {});
    state::USER_SPEED_FACTOR = 2.5;

    std::jthread sender([&] {
        WindowSpeedState fresh;
        control.refresh(fresh);
    });
    ConnectNamedPipe(silent.get(), nullptr);
    EXPECT_EQ(os::read_some(silent.get()), "SETSPEED 2.5\n");

    WindowSpeedState sent_already;
    ASSERT_EQ(sent_already.update({}, 20), 2.5);
    auto other = std::async(std::launch::async, [&] { control.refresh(sent_already); });
    EXPECT_EQ(other.wait_for(5s), std::future_status::ready);
    silent.reset();
}

}  // namespace
}  // namespace velka::speed
