#include "link/announcement.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "config/config_dir.hpp"
#include "config/net_policy.hpp"
#include "link/api.hpp"
#include "os/door.hpp"
#include "state/flags.hpp"

namespace velka::link {
namespace {

using state::log_debug;

constexpr auto REQUEST_LIMIT = 2500ms;
constexpr std::string_view ABSOLUTE_BEGINNINGS[] = {"http://", "https://", "data:", "blob:"};
constexpr std::string_view VIDEO_ENDINGS[] = {".mp4", ".webm", ".m4v", ".mov", ".ogv"};

std::string text_or_empty(const Json& object, std::string_view key) {
    return text_member(object, key).value_or("");
}

std::string absolutize_media_url(std::string_view url, std::string_view web_base) {
    url = trim(url);
    const auto begins_so = [lowered = to_lower(url)](auto beginning) {
        return lowered.starts_with(beginning);
    };
    if (url.empty() || web_base.empty() || std::ranges::any_of(ABSOLUTE_BEGINNINGS, begins_so))
        return std::string(url);
    return fmt::format("{}/{}", config::without_trailing_slashes(web_base),
                       url.substr(url.starts_with('/') ? 1 : 0));
}

std::string guess_media_kind(std::string_view url) {
    const auto path = to_lower(url.substr(0, url.find_first_of("?#")));
    return std::ranges::any_of(VIDEO_ENDINGS, [&](auto ending) { return path.ends_with(ending); })
               ? "video"
               : "image";
}

// An address alone, or an object.
std::optional<AnnItem> parse_announcement_item(const Json& value, std::string_view web_base) {
    AnnItem item{
        .kind = to_lower(trim(text_or_empty(value, "type"))),
        .url = absolutize_media_url(
            value.is_string() ? value.get<std::string>() : text_or_empty(value, "url"), web_base),
        .title = text_or_empty(value, "title"),
        .poster = absolutize_media_url(text_or_empty(value, "poster"), web_base)};
    if (item.url.empty()) return std::nullopt;
    if (item.kind.empty()) item.kind = guess_media_kind(item.url);
    return item;
}

// --- The cache

std::filesystem::path cache_file() {
    return config::resolve_config_dir() / "announcement_cache.json";
}

Announcement cached(Announcement announcement) {
    std::ignore = os::write_json_below(config::resolve_config_dir(), cache_file().filename(),
                                       serialize_announcement(announcement));
    return announcement;
}

// Whether it is an object whose members, where present, have the types of those of `model`.
bool is_shaped_like(const Json& value, const Json& model) {
    const auto items = model.items();
    return value.is_object() && std::all_of(items.begin(), items.end(), [&](const auto& expected) {
               const auto found = value.find(expected.key());
               return found == value.end() || found->type() == expected.value().type() ||
                      (found->is_number_integer() && expected.value().is_number_integer());
           });
}

std::optional<Announcement> read_announcement_cache() {
    const Json model = serialize_announcement({.items = {AnnItem()}});
    const Json file =
        os::read_json_below(cache_file().parent_path(), cache_file().filename()).value_or(Json());
    if (!is_shaped_like(file, model)) return std::nullopt;

    Announcement announcement{.message = text_or_empty(file, "message"),
                              .version = integer_member(file, "version").value_or(0),
                              .updated_at = text_or_empty(file, "updated_at"),
                              .stale = true,
                              .legacy = bool_member(file, "legacy").value_or(false)};
    for (const Json& item : member(file, "items")) {
        if (!is_shaped_like(item, model["items"][0])) return std::nullopt;
        announcement.items.push_back({text_or_empty(item, "kind"), text_or_empty(item, "url"),
                                      text_or_empty(item, "title"), text_or_empty(item, "poster")});
    }
    return announcement;
}

// --- The two endpoints

std::optional<Announcement> fetch_current() {
    const auto reply = call_api({"/get_announcement", REQUEST_LIMIT});
    if (reply) return parse_announcement(*reply, load_web_base_url());
    log_debug("[announce] 新接口失败: {}: {}，尝试老接口",
              reply.error().kind == ErrorKind::Json ? "响应格式错误" : "网络错误",
              reply.error().detail);
    return std::nullopt;
}

std::optional<Announcement> fetch_legacy() {
    const Json reply = call_api({"/get_promotion", REQUEST_LIMIT}).value_or(Json());
    const Announcement legacy{.message = text_or_empty(reply, "message"),
                              .updated_at = text_or_empty(reply, "last_updated"),
                              .legacy = true};
    if (legacy.message.empty()) return std::nullopt;
    log_debug("[announce] 走老接口兜底（只有文本）");
    return legacy;
}

}  // namespace

std::string load_web_base_url() {
    const auto config_dir = config::resolve_config_dir();
    const auto web_url = text_or_empty(
        os::read_json_below(config_dir, config::SERVER_CONFIG_FILE).value_or(Json()), "web_url");
    if (!trim(web_url).empty()) return std::string(config::without_trailing_slashes(trim(web_url)));
    const auto api_url = config::resolve_api_base_url(config_dir);
    return api_url.substr(0, api_url.find('/', api_url.find("//") + 2));
}

Announcement parse_announcement(const Json& value, std::string_view web_base) {
    Announcement announcement{
        .message = text_or_empty(value, "message"),
        .version = integer_member(value, "version").value_or(0),
        .updated_at =
            text_or_empty(value, value.contains("updated_at") ? "updated_at" : "last_updated")};

    Json media = member(value, value.contains("items") ? "items" : "media");
    if (media.is_string()) media = parse_json(media.get<std::string>()).value_or(Json());
    if (!media.is_array()) return announcement;
    for (const Json& candidate : media) {
        if (auto item = parse_announcement_item(candidate, web_base))
            announcement.items.push_back(std::move(*item));
    }
    return announcement;
}

Json serialize_announcement(const Announcement& announcement) {
    Json items = Json::array();
    for (const auto& [kind, url, title, poster] : announcement.items) {
        items.push_back({{"kind", kind}, {"url", url}, {"title", title}, {"poster", poster}});
    }
    return {{"message", announcement.message}, {"items", items},
            {"version", announcement.version}, {"updated_at", announcement.updated_at},
            {"stale", announcement.stale},     {"legacy", announcement.legacy}};
}

Result<Announcement> fetch_announcement() {
    const auto current = fetch_current();
    if (current && current->has_content()) {
        log_debug("[announce] 拉取成功 v{} | {} 条媒体 | 文本 {} 字", current->version,
                  current->items.size(), to_code_points(current->message).size());
        return cached(*current);
    }
    if (const auto legacy = fetch_legacy()) return cached(*legacy);
    if (current) return cached(*current);

    const auto kept = read_announcement_cache();
    if (!kept) return fail("公告获取失败（网络与缓存都不可用）");
    log_debug("[announce] 使用本地缓存");
    return *kept;
}

}  // namespace velka::link
