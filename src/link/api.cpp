#include "link/api.hpp"

#include "config/config_dir.hpp"
#include "config/net_policy.hpp"
#include "config/sign_in.hpp"
#include "os/http.hpp"
#include "overlays/toast.hpp"
#include "state/flags.hpp"

namespace velka::link {
namespace {

constexpr auto NOTICE_LIMIT = 2s;
constexpr auto BEFORE_FETCHING_NOTICES = 200ms;
constexpr auto FETCH_NOTICES_LIMIT = 3s;
// Far above what the server answers, and far below what would strain the program.
constexpr std::size_t LONGEST_REPLY = 4 * 1024 * 1024;
// The name by which the server knows this kind of client.
constexpr auto CLIENT_TYPE_HEADER = "X-Client-Type: rust";

os::HttpRequest request_for(const ApiCall& call) {
    os::HttpRequest request{config::resolve_api_base_url(config::resolve_config_dir()) + call.path,
                            call.limit};
    if (call.token) {
        request.headers.push_back("Authorization: " + *call.token);
        if (call.body)
            request.headers.push_back(fmt::format("X-Client-Version: {}", config::CLIENT_VERSION));
        request.headers.emplace_back(CLIENT_TYPE_HEADER);
    }
    request.may_redirect = [](std::string_view url) {
        return config::is_server_url_allowed(url).has_value();
    };
    if (call.body) {
        request.headers.emplace_back("Content-Type: application/json");
        request.body = compact_json(*call.body);
    }
    return request;
}

Failure sync_failure(const CommonError& error) {
    if (error.kind == ErrorKind::Operation) return fail("服务器拒绝: {}", error.detail);
    return fail("{}: {}", error.kind == ErrorKind::Json ? "响应格式错误" : "网络错误",
                error.detail);
}

}  // namespace

Result<Json> call_api(const ApiCall& call) {
    std::string body;
    const auto status = os::http_fetch(request_for(call), [&](std::string_view bytes) -> Result<> {
        if (bytes.size() > LONGEST_REPLY - body.size())
            return fail("回复超过 {} 字节", LONGEST_REPLY);
        body += bytes;
        return {};
    });
    if (!status) return fail(ErrorKind::Io, "{}", status.error());
    if (!status->ok()) return fail(ErrorKind::Operation, "{}", status->text());
    return parse_json(body);
}

std::optional<Result<std::string>> notify_action_saved(const actions::ActionFile& action) {
    const auto token = config::read_sign_in().access_token;
    if (!token) return std::nullopt;
    if (action.action_id.empty()) return fail("网络错误: action_id 为空");
    const Json body = {{"action_id", action.action_id}, {"action_name", action.name}};
    const auto reply = call_api({"/action_saved", NOTICE_LIMIT, token, body});
    if (!reply) return sync_failure(reply.error());
    std::ignore = actions::mark_action_synced(config::resolve_config_dir(), action);
    return text_member(*reply, "message").value_or("");
}

void notify_action_deleted(const std::string& action_id) {
    const auto token = config::read_sign_in().access_token;
    if (!token || action_id.empty()) return;
    const Json body = {{"action_id", action_id}};
    const auto reply = call_api({"/action_deleted", NOTICE_LIMIT, token, body});
    if (reply || reply.error().kind == ErrorKind::Json) {
        state::log_debug("[delete_with_hotkey] 服务器已记录删除: {}", action_id);
    } else {
        state::log_debug("[delete_with_hotkey] 通知服务器失败: {}", reply.error().detail);
    }
}

void fetch_notices_main(const std::string& token) {
    sleep_for(BEFORE_FETCHING_NOTICES);
    const Json reply =
        call_api({"/get_pending_notices", FETCH_NOTICES_LIMIT, token}).value_or(Json());
    const Json& notices = member(reply, "notices");
    if (!notices.is_array() || notices.empty()) return;

    state::log_debug("[WS] 拉取到 {} 条离线消息", notices.size());
    for (const Json& notice : notices) {
        if (const auto message = text_member(notice, "message").value_or(""); !message.empty()) {
            overlays::show_toast("离线消息", message, overlays::ToastKind::Info);
        }
    }
}

}  // namespace velka::link
