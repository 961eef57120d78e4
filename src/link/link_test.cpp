#include <windows.h>

#include <wincred.h>

#include <gtest/gtest.h>

#include "base/scope_exit.hpp"
#include "link/announcement.hpp"
#include "link/api.hpp"
#include "link/config_messages.hpp"
#include "link/control.hpp"
#include "link/ws_client.hpp"
#include "os/digest.hpp"

namespace velka::link {
namespace {

Json json(std::string_view text) {
    return parse_json(text).value();
}

TEST(Control, ObeysOnlyAFreshSignedShutdownForThisMachine) {
    // RFC 4231, case 2.
    ASSERT_EQ(os::sha256_hex("what do ya want for nothing?", "Jefe").value(),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    const Json good = {{"cmd", "shutdown"},
                       {"reason", "欠费"},
                       {"ts", 1000},
                       {"sig", os::sha256_hex("shutdown欠费1000", "key").value()}};
    using enum CtrlVerdict;
    const struct {
        std::string_view change;
        std::int64_t now;
        CtrlVerdict verdict;
    } cases[] = {
        {"{}", 1060, Shutdown},
        {R"({"target": "me"})", 940, Shutdown},
        {R"({"target": "other"})", 1000, OtherMachine},
        {"{}", 1061, Expired},
        {"{}", 939, Expired},
        {R"({"ts": 1000.0})", 1000, Expired},
        {R"({"ts": -9223372036854775808})", 1000, Expired},
        {R"({"ts": 1001})", 1000, BadSignature},
        {R"({"reason": ""})", 1000, BadSignature},
        {R"({"sig": null})", 1000, BadSignature},
        {R"({"cmd": "shut", "reason": "down欠费"})", 1000, OtherCommand},
    };
    for (const auto& c : cases) {
        Json frame = good;
        frame.merge_patch(json(c.change));
        EXPECT_EQ(judge_ctrl_frame(frame, "me", "key", c.now), c.verdict) << c.change << c.now;
    }
}

TEST(Backoff, DoublesUpToAMinuteAndStartsAgainAtTwoAfterASession) {
    using enum AttemptEnd;
    const struct {
        std::vector<AttemptEnd> ends;
        std::vector<int> seconds;
    } cases[] = {
        {{Failed, Failed, Failed, Failed, Failed, Failed, Failed, Failed},
         {1, 2, 4, 8, 16, 32, 60, 60}},
        {{VersionMismatch, VersionMismatch, VersionMismatch, VersionMismatch}, {2, 2, 4, 8}},
        {{Failed, Failed, Failed, SessionEnded, Failed, Failed}, {1, 2, 4, 1, 2, 4}},
        {{NoToken, Failed, NoToken, Failed}, {5, 1, 5, 2}},
    };
    for (const auto& c : cases) {
        Backoff backoff;
        std::vector<int> seconds;
        seconds.reserve(c.ends.size());
        for (const auto end : c.ends) {
            seconds.push_back(
                std::chrono::duration_cast<std::chrono::seconds>(pause_after(end, backoff))
                    .count());
        }
        EXPECT_EQ(seconds, c.seconds);
    }
}

TEST(ActionSync, RefusesAnActionWithoutIdentifierBeforeAnyRequest) {
    std::wstring target = L"velka-desktop";
    std::wstring token = L"token";
    CREDENTIALW credential{.Type = CRED_TYPE_GENERIC,
                           .TargetName = target.data(),
                           .CredentialBlobSize = static_cast<DWORD>(token.size() * sizeof(wchar_t)),
                           .CredentialBlob = reinterpret_cast<BYTE*>(token.data()),
                           .Persist = CRED_PERSIST_LOCAL_MACHINE};
    ASSERT_TRUE(CredWriteW(&credential, 0));
    const ScopeExit sign_out([] { CredDeleteW(L"velka-desktop", CRED_TYPE_GENERIC, 0); });
    const auto synced = notify_action_saved({.name = "封边"});
    ASSERT_TRUE(synced && !*synced);
    EXPECT_EQ(synced->error().text(), "网络错误: action_id 为空");
}

TEST(PushedSettings, AreMergedOrReplaceACategory) {
    const struct {
        std::string category;
        std::string_view config, message, result;
    } cases[] = {
        {"", R"({"b":{"y":1},"c":3})", "已应用 2 项全局设置",
         R"({"全局设置":{"b":{"y":1},"a":1,"c":3},"键":{"q":"甲"}})"},
        {"键", R"({"w":"乙"})", "已应用分类「键」(1 项)",
         R"({"全局设置":{"b":{"x":2},"a":1},"键":{"w":"乙"}})"},
        {"", "[1]"},
        {"", "{}"},
        {"键", "{}"},
        {"键", "null"},
        {"键", "7"},
    };
    for (const auto& c : cases) {
        Json settings = json(R"({"全局设置":{"b":{"x":2},"a":1},"键":{"q":"甲"}})");
        const auto message = apply_to_settings(settings, c.category, json(c.config));
        EXPECT_EQ(message.value_or(""), c.message) << c.config;
        EXPECT_EQ(message ? compact_json(settings) : "", c.result);
    }
}

TEST(ClientStatus, TellsWhereTheLogGoes) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"null", "disabled"},
        {R"({"enabled": false, "server_addr": "10.0.0.1:1"})", "disabled"},
        {R"({"server_addrs": [3], "server_addr": "10.0.0.1:1"})", "disabled"},
        {R"({"enabled": 0, "server_addr": " 172.99.0.1:1"})", "local"},
        {R"({"server_addrs": ["localhost:1", "8.8.8.8:1"]})", "remote"},
        {R"({"server_addr": ""})", "remote"},
    };
    for (const auto& [file, mode] : cases) EXPECT_EQ(log_mode(json(file)), mode) << file;
}

TEST(Announcement, MakesMediaAbsoluteAndDropsWhatIsMalformed) {
    const auto announcement =
        parse_announcement({{"version", 2.0},
                            {"last_updated", "then"},
                            {"media", R"([" /a.MP4?x.png", 3, {"title": "no address"},
                       {"url": "DATA:x", "type": " Video ", "title": "题", "poster": "p.jpg"}, "b"])"}},
                           "https://host/");
    EXPECT_EQ(serialize_announcement(announcement), json(R"({"message": "", "items": [
        {"kind": "video", "url": "https://host/a.MP4?x.png", "title": "", "poster": ""},
        {"kind": "video", "url": "DATA:x", "title": "题", "poster": "https://host/p.jpg"},
        {"kind": "image", "url": "https://host/b", "title": "", "poster": ""}],
        "version": 0, "updated_at": "then", "stale": false, "legacy": false})"));
    EXPECT_FALSE(parse_announcement({{"items", nullptr}, {"media", {"a.png"}}}, "").has_content());
}

}  // namespace
}  // namespace velka::link
