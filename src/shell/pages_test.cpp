#include "shell/pages.hpp"

#include <gmock/gmock.h>

#include "base/json.hpp"

namespace velka::shell {
namespace {

PageResponse get(std::string_view path) {
    return serve_page(std::string(PAGE_ORIGIN) + std::string(path));
}

TEST(Pages, OnlyTheOwnOriginIsTrusted) {
    EXPECT_TRUE(is_own_url("http://velka.invalid/coord.html?x#y"));
    for (const auto* url :
         {"", "about:blank", "http://velka.invalid.example.com/", "http://velka.invalid:81/",
          "http://velka.invalid@example.com/", "https://velka.invalid/", "file:///C:/a.html",
          "http://example.com/http://velka.invalid/", "blob:http://velka.invalid/1"}) {
        EXPECT_FALSE(is_own_url(url)) << url;
    }
}

TEST(Pages, EveryRequestIsAnswered) {
    const auto script = bridge_script();
    EXPECT_THAT(script, testing::EndsWith("})();\n"));
    for (const auto* path : {"/bridge.js", "/bridge.js/", "/%62ridge.j%73", "/bridge.js?v=1#top"}) {
        EXPECT_EQ(get(path).body, script) << path;
        EXPECT_THAT(get(path).content_type, testing::StartsWith("text/javascript"));
    }
    for (const auto* path :
         {"", "/", "/index", "/logo.png", "/../bridge.js", "/%", "/%6", "/%zz"}) {
        EXPECT_THAT(get(path).body, testing::HasSubstr("placeholder")) << path;
        EXPECT_THAT(get(path).content_type, testing::StartsWith("text/html"));
    }
    EXPECT_TRUE(parse_json(get("/named_coordinates.json").body).value().at(0).contains("group"));
}

}  // namespace
}  // namespace velka::shell
