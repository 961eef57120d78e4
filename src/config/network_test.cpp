#include <windows.h>

#include <gmock/gmock.h>
// Needs windows.h before it.
#include <wincred.h>

#include "base/json.hpp"
#include "base/log.hpp"
#include "base/test_folder.hpp"
#include "build_settings.hpp"
#include "config/log_sender.hpp"
#include "config/net_policy.hpp"
#include "config/sign_in.hpp"
#include "os/socket.hpp"

namespace velka::config {
namespace {

// "{H}" stands for the server's host.
std::string with_host(std::string_view text) {
    return replace_all(text, "{H}", SERVER_HOST);
}

TEST(NetPolicy, OnlyEncryptedAddressesOfTheServerPass) {
    struct Case {
        std::string_view text;
        std::string_view as_api;
        std::string_view as_ws;
    };
    const Case cases[] = {
        {" HTTPS://API.{H}/API// ", "https://api.{H}/API"},
        {"https://{H}:443/api", "https://{H}:443/api"},
        {"https://{H}/", "https://{H}"},
        {"wss://{H}:8443/ws/", "", "wss://{H}:8443/ws"},
        {"https://{H}:8443/api"},
        {"https://{H}:/api"},
        {"http://{H}/api"},
        {"ws://{H}/ws"},
        {"{H}/api"},
        {"https:///api"},
        {"https://x{H}"},
        {"https://{H}.example"},
        {"https://{H}?x=1"},
        {"https://user@{H}/api"},
        {"https://evil.test\\.{H}/api"},
        {"https://evil.test#.{H}/api"},
        {"wss://evil.test?.{H}/ws"},
        {"wss://{H}:1@evil.test/ws"},
    };
    for (const auto& [text, as_api, as_ws] : cases) {
        EXPECT_EQ(is_server_url_allowed(with_host(text)).value_or(""), with_host(as_api)) << text;
        EXPECT_EQ(is_ws_url_allowed(with_host(text)).value_or(""), with_host(as_ws)) << text;
    }
}

TEST(NetPolicy, EachEndpointIsTheFirstCandidateThatPasses) {
    const TestFolder dir;
    const auto configure = [&](std::string_view file, const char* key, std::string_view url) {
        ASSERT_TRUE(write_json_file(dir / file, {{key, with_host(url)}}));
    };
    configure("server_config.json", "server_url", "https://evil.test/api");
    configure("user_config.json", "ws_native_url", "wss://evil.test/ws");
    SetEnvironmentVariableW(L"VELKA_WS_URL", L"wss://evil.test/ws");
    EXPECT_EQ(resolve_api_base_url(dir.path()), with_host("https://{H}/api"));
    EXPECT_EQ(resolve_ws_url(dir.path()), with_host("wss://{H}/ws"));

    configure("server_config.json", "server_url", "https://a.{H}/v2/api/");
    EXPECT_EQ(resolve_api_base_url(dir.path()), with_host("https://a.{H}/v2/api"));
    EXPECT_EQ(resolve_ws_url(dir.path()), with_host("wss://a.{H}/v2/ws"));
    configure("user_config.json", "ws_native_url", "wss://b.{H}/ws");
    EXPECT_EQ(resolve_ws_url(dir.path()), with_host("wss://b.{H}/ws"));
    SetEnvironmentVariableW(L"VELKA_WS_URL", to_wide(with_host(" wss://c.{H}:1 ")).c_str());
    EXPECT_EQ(resolve_ws_url(dir.path()), with_host("wss://c.{H}:1"));
}

// All that the next connection brings until it is closed, without the time stamps.
std::string read_connection(const os::Socket& listener) {
    const auto connection = listener.accept();
    std::string bytes;
    for (auto more = connection.value().receive(); more && !more->empty();
         more = connection->receive()) {
        bytes += *more;
    }
    for (auto stamp = bytes.find('['); stamp != std::string::npos; stamp = bytes.find('[')) {
        bytes.erase(stamp, std::string_view("[2024-05-01 08:03:09] ").size());
    }
    return bytes;
}

TEST(LogSender, LinesGoToTheAddressOfTheirTime) {
    const TestFolder dir;
    const auto restart_with = [&](const Json& config) {
        ASSERT_TRUE(write_json_file(dir / "log_config.json", config));
        restart_log_sender(dir.path());
    };
    const auto first = os::Socket::listen({"127.0.0.1", 31541});
    const auto second = os::Socket::listen({"127.0.0.1", 31542});

    restart_with({{"server_addr", " 127.0.0.1:31541 "}, {"enabled", "no"}});
    log_line("衣柜");
    log_line("two\nlines\n");
    restart_with({{"server_addr", "127.0.0.1:31542"}, {"enabled", false}});
    log_line("while disabled");
    restart_with({{"server_addr", "localhost:31542"}});
    log_line("to a name");
    restart_with({{"server_addr", "127.0.0.1:31542"}});
    log_line("last");
    restart_with(Json::object());

    EXPECT_EQ(read_connection(first.value()), "衣柜\ntwo\nlines\n");
    EXPECT_EQ(read_connection(second.value()), "last\n");
}

TEST(SignIn, TheSecretMayBeBytesOrWideText) {
    EXPECT_EQ(read_sign_in().user_name, "unknown");
    EXPECT_EQ(read_sign_in().access_token, std::nullopt);

    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"tok1", "tok1"},
        {std::string("t\0o\0k\0", 6), "tok"},
        {" ", std::nullopt},
    };
    for (auto [secret, token] : cases) {
        std::wstring target = L"velka-desktop";
        std::wstring user = L"张三";
        CREDENTIALW credential{.Type = CRED_TYPE_GENERIC,
                               .TargetName = target.data(),
                               .CredentialBlobSize = static_cast<DWORD>(secret.size()),
                               .CredentialBlob = reinterpret_cast<BYTE*>(secret.data()),
                               .Persist = CRED_PERSIST_LOCAL_MACHINE,
                               .UserName = user.data()};
        ASSERT_TRUE(CredWriteW(&credential, 0));
        EXPECT_EQ(read_sign_in().user_name, "张三");
        EXPECT_EQ(read_sign_in().access_token, token);
    }
    CredDeleteW(L"velka-desktop", CRED_TYPE_GENERIC, 0);
}

}  // namespace
}  // namespace velka::config
