#include <algorithm>
#include <array>
#include <vector>

#include "dlls/winwatch/event_ring.hpp"
#include "dlls/winwatch/reject_set.hpp"
#include "os/window.hpp"
#include "tests/rig/dll.hpp"
#include "tests/rig/rig.hpp"

namespace velka::winwatch {
namespace {

TEST(EventRing, ALappedConsumerGoesOnAtTheOldestRecordHeld) {
    EventRing ring;
    for (DWORD number = 0; number < 300; ++number) ring.push({.time_ms = number});
    EXPECT_EQ(ring.dropped(), 44U);

    std::array<WindowEventRecord, 100> records{};
    DWORD expected = 44;
    for (const std::size_t count : {100, 100, 56, 0}) {
        ASSERT_EQ(ring.fetch(records), count);
        for (const auto& record : std::span(records).first(count)) {
            ASSERT_EQ(record.time_ms, expected++);
        }
    }
}

TEST(RejectSet, WrapperClassesLoseTheirIdentifier) {
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"HwndWrapper[app;;0a1b]", L"HwndWrapper[app;;*]"},
        {L"HwndWrapper[app;;a;;b]", L"HwndWrapper[app;;*]"},
        {L"HwndWrapper[app]", L"HwndWrapper[app;;*]"},
        {L"HwndWrapper[]", L"HwndWrapper[]"},
        {L"HwndWrapper[app;;0a1b", L"HwndWrapper[app;;0a1b"},
        {L"hwndwrapper[app;;0a1b]", L"hwndwrapper[app;;0a1b]"}};
    for (const auto& [name, expected] : cases) EXPECT_EQ(normalize_class_name(name), expected);
}

TEST(RejectSet, AFullSetStartsAgain) {
    RejectSet set;
    for (std::size_t n = 0; n < RejectSet::CAPACITY; ++n) set.add(std::to_wstring(n));
    EXPECT_TRUE(set.contains(L"0"));
    set.add(L"one more");
    EXPECT_FALSE(set.contains(L"0"));
    EXPECT_TRUE(set.contains(L"one more"));
}

class Winwatch : public testing::Test {
protected:
    void TearDown() override { DLL(JoinAndCleanupWindowHook)(); }

    void start() const {
        ASSERT_TRUE(DLL(StartWindowHook)());
        ASSERT_SOON(DLL(IsWindowHookReady)());
    }

    // The process id in the first such record so far.
    std::optional<DWORD> reported(DWORD event, HWND window) {
        WindowEventRecord record{};
        while (DLL(FetchWindowEvents)(&record, 1) == 1) records.push_back(record);
        const auto found = std::ranges::find_if(
            records, [&](const auto& seen) { return seen.event == event && seen.hwnd == window; });
        return found == records.end() ? std::nullopt : std::optional(found->pid);
    }

    os::Library dll = rig::load_shipped("winwatch.dll");
    std::vector<WindowEventRecord> records;
};

TEST_F(Winwatch, ExportsExactlyItsInterface) {
    EXPECT_EQ(rig::exported_names(L"winwatch.dll"),
              "AddRejectClass ClearRejectClasses FetchWindowEvents GetDroppedEventCount "
              "GetHook1Mode GetHook1Pid GetWindowDataEventHandle IsHook1Registered "
              "IsHook2Registered IsHook3Registered IsWindowHookReady JoinAndCleanupWindowHook "
              "RegisterHook1Global RegisterHook1Process RegisterHook2 RegisterHook3 "
              "ResetDroppedEventCount StartWindowHook StopWindowHook UnregisterHook1 "
              "UnregisterHook2 UnregisterHook3");
}

TEST_F(Winwatch, StartsAgainOnlyAfterAJoin) {
    DLL(RegisterHook2)();
    EXPECT_FALSE(DLL(IsWindowHookReady)());
    EXPECT_EQ(DLL(GetWindowDataEventHandle)(), nullptr);

    start();
    DLL(RegisterHook1Process)(GetCurrentProcessId());
    ASSERT_SOON(DLL(IsHook1Registered)());
    EXPECT_FALSE(DLL(IsHook2Registered)());
    DLL(StopWindowHook)();
    EXPECT_SOON(!DLL(IsHook1Registered)());
    EXPECT_EQ(DLL(GetHook1Pid)(), GetCurrentProcessId());
    EXPECT_TRUE(DLL(IsWindowHookReady)());
    EXPECT_FALSE(DLL(StartWindowHook)());

    DLL(JoinAndCleanupWindowHook)();
    EXPECT_EQ(DLL(GetWindowDataEventHandle)(), nullptr);
    start();
    EXPECT_EQ(DLL(GetHook1Mode)(), 1);
    EXPECT_EQ(DLL(GetHook1Pid)(), 0U);
}

TEST_F(Winwatch, ReportsCreationsOfOthersUnlessTheirClassIsRejected) {
    start();
    DLL(RegisterHook1Global)();
    ASSERT_SOON(DLL(IsHook1Registered)());
    const rig::Target target;
    EXPECT_TRUE(os::is_signalled(DLL(GetWindowDataEventHandle)(), rig::PATIENCE));
    EXPECT_BECOMES(reported(EVENT_OBJECT_CREATE, target.window()), target.process().id);

    DLL(AddRejectClass)(L"HwndWrapper[Panelorix.exe;;another-id]");
    const auto own =
        os::Window::create({.class_name = "Own"}, [](auto...) { return std::nullopt; });
    HWND rejected = target.open_dialog("门");
    target.ask("open", "抽屉", "OtherClass");
    ASSERT_SOON(reported(EVENT_OBJECT_CREATE, target.window("抽屉")));
    EXPECT_FALSE(reported(EVENT_OBJECT_CREATE, rejected));
    EXPECT_FALSE(reported(EVENT_OBJECT_CREATE, own->handle()));

    DLL(ClearRejectClasses)();
    HWND wanted = target.open_dialog("家具库");
    EXPECT_SOON(reported(EVENT_OBJECT_CREATE, wanted));
}

TEST_F(Winwatch, FollowsOneProcess) {
    const rig::Target target;
    const DWORD pid = target.process().id;
    start();
    DLL(RegisterHook2)();
    DLL(RegisterHook3)(pid);
    ASSERT_SOON(DLL(IsHook2Registered)() && DLL(IsHook3Registered)());

    HWND early = target.open_dialog("门");
    target.ask("minimise", "门");
    HWND dialog = target.open_dialog("抽屉");
    EXPECT_BECOMES(reported(EVENT_SYSTEM_FOREGROUND, dialog), pid);
    EXPECT_FALSE(reported(EVENT_SYSTEM_MINIMIZESTART, early)) << "Hook1 watches no process yet";

    DLL(RegisterHook1Process)(pid);
    ASSERT_SOON(DLL(IsHook1Registered)());
    target.ask("minimise", "抽屉");
    EXPECT_SOON(reported(EVENT_SYSTEM_MINIMIZESTART, dialog));
    target.close_dialog("抽屉");
    EXPECT_SOON(reported(EVENT_OBJECT_DESTROY, dialog));

    DLL(UnregisterHook2)();
    DLL(RegisterHook3)(0);
    EXPECT_SOON(!DLL(IsHook2Registered)() && !DLL(IsHook3Registered)());
}

}  // namespace
}  // namespace velka::winwatch
