#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.hpp"
#include "base/result.hpp"

namespace velka::link {

struct AnnItem {
    std::string kind;  // "video", "image" or whatever the server calls it
    std::string url;
    std::string title;
    std::string poster;
};

struct Announcement {
    std::string message;
    std::vector<AnnItem> items;
    std::int64_t version = 0;
    std::string updated_at;
    bool stale = false;   // it comes from the cache
    bool legacy = false;  // it comes from the old endpoint, which has only a text

    [[nodiscard]] bool has_content() const {
        return version > 0 || !message.empty() || !items.empty();
    }
};

// What relative media addresses count from: "web_url" of server_config.json, else the API's host.
std::string load_web_base_url();

// From a reply or a pushed message. What is malformed takes its default, or is dropped.
Announcement parse_announcement(const Json& value, std::string_view web_base);
// For the page and for the cache.
Json serialize_announcement(const Announcement& announcement);

// Asks the server, then its old endpoint, then the cache. It may wait five seconds.
Result<Announcement> fetch_announcement();

}  // namespace velka::link
