// What can be tested without a target.

#include <gmock/gmock.h>

#include "actions/action_file.hpp"
#include "actions/action_queue.hpp"
#include "actions/interpreter.hpp"
#include "actions/mouse_block.hpp"
#include "base/test_folder.hpp"
#include "state/flags.hpp"
#include "tests/rig/wait.hpp"

namespace velka::actions {
namespace {

using testing::ElementsAre;
using testing::StartsWith;

TEST(ActionFile, KnownKeysAreCheckedAndOthersAreNot) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"({"name": "a", "actions": [42], "hotkey": 1, "hotkey": 2})", ""},
        {R"({"name": "a", "actions": [{"name": 1}], "last_sync_attempt": null})", ""},
        {R"({})", "missing field `name`"},
        {R"({"name": "a"})", "missing field `actions`"},
        {R"({"name": "a", "actions": [], "name": "b"})", "duplicate field `name`"},
        {R"({"name": "a", "actions": {}})", "invalid value for field `actions`"},
        {R"({"name": "a", "actions": [], "created_time": null})",
         "invalid value for field `created_time`"},
    };
    for (const auto& [text, fault] : cases) {
        const auto action = parse_action_file(text);
        EXPECT_EQ(action ? "" : action.error().detail, fault) << text;
    }
}

TEST(ActionFile, LoadingSaysWhyItFailed) {
    const TestFolder dir;
    ASSERT_TRUE(create_folders(dir / "actions"));
    ASSERT_TRUE(write_file(dir / "outside.json", R"({"name": "a", "actions": []})"));
    ASSERT_TRUE(write_file(dir / "actions/blank.json", " \n"));
    ASSERT_TRUE(write_file(dir / "actions/bytes.json", "\xFF"));
    ASSERT_TRUE(write_file(dir / "actions/cut.json", "{"));
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"absent", "动作不存在: absent"},           {"blank", "动作不存在: blank"},
        {"..\\outside", "动作不存在: ..\\outside"}, {"NUL", "动作不存在: NUL"},
        {"bytes", "配置错误: IO 错误: "},           {"cut", "配置错误: 配置错误: 解析 "},
    };
    for (const auto& [name, text] : cases) {
        const auto action = load_action_file(dir.path(), name);
        EXPECT_THAT(action ? "" : action.error().text(), StartsWith(std::string(text)));
    }
}

TEST(ActionFile, OnlyTheSavingThatWasAcknowledgedIsMarked) {
    const TestFolder dir;
    const auto older = new_action_file("x.门", Json::array(), "甲");
    const auto newer = new_action_file("x.门", Json::array({42}), "乙");
    ASSERT_TRUE(save_action_file(dir.path(), newer, Json("f7")));

    ASSERT_TRUE(mark_action_synced(dir.path(), older));
    EXPECT_FALSE(load_action_file(dir.path(), "x.门").value().synced);
    ASSERT_TRUE(mark_action_synced(dir.path(), newer));
    EXPECT_TRUE(load_action_file(dir.path(), "x.门").value().synced);
    EXPECT_THAT(compact_json(read_json_file(dir / "actions/x.门.json").value()),
                StartsWith(R"({"name":"x.门","hotkey":"f7","actions":[42],"created_time":)"));

    EXPECT_FALSE(save_action_file(dir.path(), new_action_file("../x", Json::array(), "甲")));
    for (const auto* name :
         {"actions/b.json", "actions/A.JSON", "actions/.json", "actions/c.txt"}) {
        ASSERT_TRUE(write_file(dir / name, "{}"));
    }
    EXPECT_THAT(list_action_names(dir.path()).value(), ElementsAre("b", "x.门"));
}

TEST(ActionFile, TheIdentifierIsTheDigestOfUserNameAndTime) {
    EXPECT_EQ(make_md5_id("unknown", "abc", 1.5), "efeb25ce932988b3f6b4290f5df5d295");
    EXPECT_EQ(make_md5_id("张三", "门", 1700000000), "994ec3eb10bd7a429831facd285411ce");
}

TEST(ActionQueue, TwoJobsWaitAndAThrowingOneStopsNothing) {
    const auto started = make_channel<int>();
    const auto go_on = make_channel<int>();
    const auto numbered = [&](int number) {
        return [sender = started.sender, number] { sender.send(number); };
    };
    {
        const auto queue = ActionQueue::start().value();
        EXPECT_TRUE(queue.submit("long", [&] {
            started.sender.send(1);
            go_on.receiver.receive();
            throw std::runtime_error("on purpose");
        }));
        EXPECT_EQ(started.receiver.receive_for(rig::PATIENCE), 1);
        EXPECT_TRUE(queue.submit("second", numbered(2)));
        EXPECT_TRUE(queue.submit("third", numbered(3)));
        EXPECT_FALSE(queue.submit("fourth", numbered(4)));
    }
    go_on.sender.send(0);
    EXPECT_EQ(started.receiver.receive_for(rig::PATIENCE), 2);
    EXPECT_EQ(started.receiver.receive_for(rig::PATIENCE), 3);
}

TEST(MouseBlock, OnlyTheNewestHolderOrTheDeadlineEndsIt) {
    const MouseBlock older(1ms);
    {
        const MouseBlock newer;
        EXPECT_FALSE(older.release());
        EXPECT_EQ(state::MOUSE_BLOCK_DEADLINE_MS, 0);
        EXPECT_FALSE(lift_overdue_mouse_block());
        EXPECT_TRUE(state::MOUSE_BLOCK_ACTIVE);
    }
    EXPECT_FALSE(state::MOUSE_BLOCK_ACTIVE);

    const MouseBlock limited(1ms);
    EXPECT_SOON(lift_overdue_mouse_block());
    EXPECT_FALSE(limited.release());
}

TEST(MouseBlock, OneTakenOnlyIfFreeLeavesAnotherHoldersBlockAlone) {
    const MouseBlock action;
    const auto token = state::MOUSE_BLOCK_TOKEN.load();
    {
        const MouseBlock search(3s, BlockTaking::OnlyIfFree);
        EXPECT_FALSE(search.held());
        EXPECT_EQ(state::MOUSE_BLOCK_TOKEN, token);
        EXPECT_EQ(state::MOUSE_BLOCK_DEADLINE_MS, 0) << "the watchdog would lift it";
    }
    EXPECT_TRUE(state::MOUSE_BLOCK_ACTIVE);
    EXPECT_TRUE(action.release());

    const MouseBlock search(3s, BlockTaking::OnlyIfFree);
    EXPECT_TRUE(search.held());
    EXPECT_NE(state::MOUSE_BLOCK_DEADLINE_MS, 0);
}

TEST(Texts, DurationsAndFailures) {
    const std::pair<std::chrono::nanoseconds, std::string_view> cases[] = {
        {1500ms, "1.5s"},
        {2s, "2s"},
        {12345678ns, "12.345678ms"},
        {250us, "250µs"},
        {999ns, "999ns"}};
    for (const auto& [elapsed, text] : cases) EXPECT_EQ(elapsed_text(elapsed), text);

    EXPECT_EQ(failures_text({{3, "input", "输入 '\"\n' 失败"}}),
              R"([StepFailure { index: 3, kind: "input", message: "输入 '\"\n' 失败" }])");
}

}  // namespace
}  // namespace velka::actions
