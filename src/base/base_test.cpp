/*
 * Exercises the base helpers: error texts, text and number conversion, file names and folders,
 * JSON, log lines, line buffering, channels, threads and locks. Most tests call a helper and
 * compare its result. The thread tests run real threads, which report through a channel and count
 * their runs in atomics, so that a lost or repeated body shows up in the totals. The check of what
 * happens at the end of a process runs in a child process and reports its failures as the exit
 * code.
 */
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "base/channel.hpp"
#include "base/files.hpp"
#include "base/json.hpp"
#include "base/line_buffer.hpp"
#include "base/log.hpp"
#include "base/shared.hpp"
#include "base/test_folder.hpp"
#include "base/text.hpp"
#include "base/thread.hpp"

#ifdef _WIN32
#include "tests/rig/usage.hpp"
#endif

namespace velka {
namespace {

TEST(CommonError, ShowsThePrefixOfItsKind) {
    EXPECT_EQ(fmt::format("{}", fail("x").value()), "x");
    EXPECT_EQ(fail(ErrorKind::Config, "x").value().text(), "配置错误: x");
}

TEST(Text, ConvertsBothWaysAndReplacesWhatIsIllFormed) {
    // Wide text is counted in UTF-16 units: one for each ideograph, two for the emoji's surrogate
    // pair and one for the accented letter, 1 + 1 + 2 + 1 = 5.
    EXPECT_EQ(to_wide("衣柜😀é").size(), 5U);
    EXPECT_EQ(to_utf8(to_wide("衣柜😀é")), "衣柜😀é");
    // 0xD83D is the first half of a surrogate pair. Without its second half it becomes one U+FFFD,
    // and the letter after it survives.
    EXPECT_EQ(to_utf8(std::wstring{0xD83D, L'a'}), "�a");
    // A three-byte character cut short gives one replacement. An overlong form, an encoded
    // surrogate and a value above U+10FFFF give one for each byte, and the "z" that follows is
    // kept.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"\xE8\xA1", "�"}, {"\xC0\x80", "��"}, {"\xED\xA0\x80", "���"}, {"\xF4\x90z", "��z"}};
    for (const auto& [bytes, repaired] : cases) EXPECT_EQ(to_valid_utf8(bytes), repaired);
}

TEST(Text, TrimsUnicodeWhiteSpace) {
    EXPECT_EQ(trim("\u3000 宽 度\t\u00A0\r\n"), "宽 度");
    // A stray continuation byte is neither white space nor repaired here; trimming leaves it as it
    // is.
    EXPECT_EQ(trim(" \x80"), "\x80");
    EXPECT_EQ(trim("  "), "");
}

TEST(Text, ReadsAndWritesNumbers) {
    EXPECT_EQ(parse_number<int>("+12"), 12);
    // A sign needs digits after it, nothing may follow the number, and the last value does not fit
    // an int of 32 bits.
    for (const auto* bad : {"", "+", "+-1", "1 ", "1.5", "99999999999"}) {
        EXPECT_FALSE(parse_number<int>(bad)) << bad;
    }
    EXPECT_EQ(number_text(20), "20");
    EXPECT_EQ(number_text(1e-7), "0.0000001");
}

TEST(Files, RefusesNamesThatCouldLeaveTheFolder) {
    for (const auto* name :
         {"", "..", ". ", "a/b", "a\\b", "c:", "a\tb", "nul", "Com1.x", "AUX .json"}) {
        EXPECT_FALSE(is_safe_file_name(name)) << name;
    }
    // These only resemble devices: "console" merely begins with CON, and "COM10" has two digits
    // where a device has one.
    for (const auto* name : {"衣柜 1.5", "console", "COM10", ".x"}) {
        EXPECT_TRUE(is_safe_file_name(name)) << name;
    }
}

TEST(Files, AreReadListedAndGivenAPlaceForTheirDamagedCopies) {
    const TestFolder folder;
    const auto path = folder / "配置.json";
    // Nothing has been written yet, so the same path serves as a missing file and as a missing
    // folder.
    EXPECT_TRUE(read_file(path).error().is_not_found());
    EXPECT_TRUE(list_folder(path).error().is_not_found());
    EXPECT_TRUE(is_folder(folder / ""));
    ASSERT_TRUE(write_file(path, "second\r\n"));
    EXPECT_EQ(read_file(path).value(), "second\r\n");
    EXPECT_EQ(list_folder(folder.path()).value(), std::vector{path});

    // The first call finds no copy and gives "配置.json.bad". Writing that file takes the name, so
    // the next call moves on to number 1.
    ASSERT_TRUE(write_file(unused_bad_path(path), ""));
    EXPECT_EQ(unused_bad_path(path), folder / "配置.json.1.bad");
}

TEST(Json, KeepsOrderAndRefusesDeepNesting) {
    // By bytes "a" sorts before "乙", so an object that sorted its keys would swap them. The text
    // also checks that 1.0 keeps its fraction and that a bracket after an escaped quote is not
    // taken for nesting.
    const std::string text = "{\n  \"乙\": 1.0,\n  \"a\": \"\\\"[\"\n}";
    EXPECT_EQ(pretty_json(parse_json(text).value()), text);
    EXPECT_FALSE(parse_json(std::string(5000, '[') + std::string(5000, ']')));
    EXPECT_EQ(parse_json("{,}").error().kind, ErrorKind::Json);
    // A number has no members: the inner lookup gives null, and a lookup in null gives no text
    // rather than an exception.
    EXPECT_FALSE(text_member(member(Json(3), "a"), "b"));
}

TEST(LogLine, IsCutToWhatTheLogServerTakesWithoutSplittingACharacter) {
    EXPECT_EQ(fit_log_line(std::string(LONGEST_LOG_LINE, 'x')), std::string(LONGEST_LOG_LINE, 'x'));
    // The repeated character takes three bytes, so starting after 1, 2 or 3 single bytes puts the
    // limit at each possible place within a character.
    for (const std::size_t extra : {1, 2, 3}) {
        std::string line = std::string(extra, 'x');
        while (line.size() <= LONGEST_LOG_LINE) line += "长";
        const auto cut = fit_log_line(line);
        EXPECT_LE(cut.size(), LONGEST_LOG_LINE) << extra;
        EXPECT_TRUE(is_valid_utf8(cut)) << extra;
        EXPECT_TRUE(cut.ends_with(fmt::format("长…（已截断，原长 {} 字节）", line.size())))
            << extra;
    }
}

TEST(LineBuffer, JoinsLinesAcrossReads) {
    LineBuffer buffer;
    buffer.append("one\r\ntw");
    EXPECT_EQ(buffer.take_line(), "one");
    // "tw" has no line end yet, so it stays in the buffer until the next append completes it.
    EXPECT_FALSE(buffer.take_line());
    buffer.append("o\nrest");
    EXPECT_EQ(buffer.take_line(), "two");
    EXPECT_EQ(buffer.take_rest(), "rest");
}

TEST(Channel, ABoundedOneMakesSendersWaitAndEndsWithTheLast) {
    auto [sender, receiver] = make_channel<int>(2);
    // The sender is still alive, so this wait runs out of time instead of finding the channel
    // closed.
    EXPECT_FALSE(receiver.receive_for(1ms));
    EXPECT_TRUE(sender.send(0) && sender.send(1));
    EXPECT_EQ(sender.try_send(2), SendResult::Full);

    // The sender moves into the body, so the channel closes when the body is destroyed, and that
    // ends the receiving loop below. With room for two items, the producer has to wait for the
    // receiver again and again.
    const auto producer = start_thread("producer", [last = std::move(sender)] {
        for (int i = 2; i < 1000; ++i) last.send(i);
    });
    // Starts at 0 because 0 and 1 were queued before the producer began. Comparing each item with
    // the count proves order as well as completeness.
    int expected = 0;
    while (const auto item = receiver.receive()) ASSERT_EQ(*item, expected++);
    EXPECT_EQ(expected, 1000);
    EXPECT_TRUE(receiver.ended());
}

// A thread that ends before it is detached must not take the place of another.
TEST(Thread, ADetachedOneRunsItsBodyOnceThoughItEndsAtOnce) {
    constexpr int THREADS = 1000;
    std::vector<std::atomic<int>> runs(4 * THREADS);
    auto [sender, receiver] = make_channel<int>();
    std::vector<std::jthread> starters(4);
    for (int starter = 0; starter < 4; ++starter) {
        starters[starter] = std::jthread([&, starter, done = sender] {
            // Each starter has its own range, so no two bodies share a counter: starter 2 takes
            // 2000 to 2999.
            for (int i = starter * THREADS; i < (starter + 1) * THREADS; ++i) {
                std::ignore = start_detached("brief", [i, &runs, done] {
                    ++runs[i];
                    done.send(i);
                });
            }
        });
    }
    // Destroying a jthread joins it, so every thread has been started before the counting begins.
    starters.clear();
    // This test still holds a sender, so the channel does not close by itself. The loop ends when
    // all have arrived or when 5 s pass without one.
    int arrived = 0;
    while (arrived < 4 * THREADS && receiver.receive_for(5s)) ++arrived;
    EXPECT_EQ(arrived, 4 * THREADS);
    EXPECT_EQ(std::ranges::count_if(runs, [](const auto& ran) { return ran == 1; }), 4 * THREADS);
}

// An owner that gives up on its thread waits for it only when it has ended already.
TEST(Thread, OneGivenUpOnRunsItsBodyOnceWhetherItHasEndedOrNot) {
    constexpr int THREADS = 4000;
    std::vector<std::atomic<int>> runs(THREADS);
    auto [sender, receiver] = make_channel<int>();
    std::vector<std::jthread> starters(4);
    for (int starter = 0; starter < 4; ++starter) {
        starters[starter] = std::jthread([&, starter, done = sender] {
            for (int i = starter; i < THREADS; i += 4) {
                // Each starter alternates between the two cases: starter 1 waits for the end of
                // thread 1, since 1 % 8 < 4, but lets go of thread 5 without waiting.
                auto thread = OwnedThread::start("brief", [i, &runs, done] {
                    ++runs[i];
                    done.send(i);
                });
                while (i % 8 < 4 && !thread->ended()) std::this_thread::yield();
                thread->join_or_let_go();
            }
        });
    }
    starters.clear();
    int arrived = 0;
    while (arrived < THREADS && receiver.receive_for(5s)) ++arrived;
    EXPECT_EQ(arrived, THREADS);
    EXPECT_EQ(std::ranges::count_if(runs, [](const auto& ran) { return ran == 1; }), THREADS);

    auto [release, held] = make_channel<std::monostate>();
    auto [done, finished] = make_channel<std::monostate>();
    // This body blocks until it is released, so the thread is certainly still running when its
    // owner lets go.
    auto late = OwnedThread::start("late", [held = std::move(held), done = std::move(done)] {
        held.receive();
        done.send({});
    });
    late->join_or_let_go();
    EXPECT_FALSE(late->joinable());
    release.send({});
    EXPECT_TRUE(finished.receive_for(5s)) << "a thread let go ends by itself";
}

// Held by a thread's body, and let go of after the thread's last step.
struct LastStep {
    // The thread gets a copy of these flags while the test watches its own, so copies have to
    // share one state.
    struct Flags {
        StopFlag reached, released, gone;
    };
    Flags flags;
    // Runs when the body's captures are destroyed, after the body has returned. It reports that
    // point, stays there until released or for 5 s, and then reports that it is through.
    ~LastStep() {
        flags.reached.stop();
        flags.released.wait_for(5s);
        flags.gone.stop();
    }
};

// Once the process has begun to end, a thread let go that has taken its last step is waited for,
// and one whose body returns later no longer ends. Exits with the number of failures.
[[noreturn]] void end_with_threads_let_go() {
    int failures = 0;
    const auto expect = [&](bool holds, std::string_view what) {
        if (!holds) std::fprintf(stderr, "%.*s\n", static_cast<int>(what.size()), what.data());
        failures += holds ? 0 : 1;
    };
    const LastStep::Flags leaving, late;
    // Released beforehand, so that if the late thread ever took its last step, `gone` would follow
    // at once.
    late.released.stop();
    const StopFlag go, late_go, late_returned;
    auto first = OwnedThread::start(
        "leaving", [go, step = std::make_shared<LastStep>(leaving)] { go.wait_for(5s); });
    auto second = OwnedThread::start(
        "late", [late_go, late_returned, step = std::make_shared<LastStep>(late)] {
            late_go.wait_for(5s);
            late_returned.stop();
        });
    first->join_or_let_go();
    second->join_or_let_go();
    // Only now may the first body return; both threads were let go while still inside their
    // bodies.
    go.stop();
    expect(leaving.reached.wait_for(5s), "the first thread took its last step");

    const StopFlag held;
    // The call is expected to block, so it runs on another thread while this one checks that it
    // does and then releases it.
    const auto holder = start_thread("holder", [&] {
        hold_let_go_threads();
        expect(leaving.gone.stopped(), "the thread on its way out was waited for");
        held.stop();
    });
    expect(!held.wait_for(100ms), "the end waits for the thread on its way out");
    leaving.released.stop();
    expect(held.wait_for(5s), "the end came once that thread had gone");

    late_go.stop();
    expect(late_returned.wait_for(5s), "the late thread's body returned");
    // The body has returned and nothing would delay its last step, so a flag still unset shows
    // that the thread is held before it.
    expect(!late.gone.wait_for(100ms), "the late thread did not end");
    std::fflush(stderr);
    // Leaves without running destructors or exit handlers, so stderr is flushed first.
    std::_Exit(failures);
}

TEST(ThreadDeathTest, ThoseLetGoEndBeforeTheProcessEndsOrNotAtAll) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // in a program of its own, with no threads yet
    EXPECT_EXIT(end_with_threads_let_go(), testing::ExitedWithCode(0), "");
}

#ifdef _WIN32
// A lock of the thread library makes an event when two threads first meet at it, and holds it as
// long as the lock lives: a program that runs for days would gain handles now and then.
TEST(Locked, TakesNoHandleWhenThreadsMeetAtIt) {
    const os::Process self{
        os::Handle(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, GetCurrentProcessId())),
        GetCurrentProcessId()};
    const auto handles = [&] { return rig::usage_of(self).handles; };
    // One thread holds the lock while another comes to it.
    const auto meet = [](const Locked<int>& value) {
        std::atomic<bool> started = false;
        std::thread other;
        {
            const auto held = value.lock();
            other = std::thread([&] {
                started = true;
                ++*value.lock();
            });
            while (!started) std::this_thread::yield();
            // `started` is set before the other thread asks for the lock; the pause gives it time
            // to get there and block.
            std::this_thread::sleep_for(1ms);
        }
        // Joined only after the scope above has given up the lock, since the other thread cannot
        // finish without it.
        other.join();
    };
    // What the first thread, the first wait and the first count make once.
    meet(Locked<int>());
    handles();
    const int before = handles();
    // One lock serves all the meetings, so a handle it made at any of them would still be open
    // when counted.
    Locked<int> value;
    for (int meeting = 1; meeting <= 100; ++meeting) {
        meet(value);
        ASSERT_EQ(handles(), before) << "after " << meeting << " meetings";
    }
    EXPECT_EQ(*value.lock(), 100);
}
#endif

TEST(Channel, ClosesWithItsReceiver) {
    // Only the sender is kept. The receiver goes with the temporary channel at the end of this
    // statement, which closes it.
    const auto sender = make_channel<int>().sender;
    EXPECT_EQ(sender.try_send(1), SendResult::Closed);
}

}  // namespace
}  // namespace velka
