#include "apps/dialpop/launch.hpp"

#include "base/json.hpp"
#include "base/text.hpp"
#include "os/code_page.hpp"

namespace velka::dialpop {

Result<LaunchOptions> parse_arguments(std::span<const std::string> arguments) {
    constexpr std::string_view JOINED_OPTION = "--config=";
    LaunchOptions options;
    for (auto next = arguments.begin(); next != arguments.end(); ++next) {
        if (*next == "-h" || *next == "--help") return LaunchOptions{.help = true};
        if (next->starts_with(JOINED_OPTION)) {
            options.config_path = next->substr(JOINED_OPTION.size());
        } else if (*next != "--config") {
            return fail("无法识别的参数: {}", *next);
        } else if (next + 1 == arguments.end() || next[1].starts_with('-')) {
            return fail("--config 需要一个文件路径");
        } else {
            options.config_path = *++next;
        }
    }
    return options;
}

std::optional<Json> parse_document(std::string_view bytes) {
    constexpr unsigned LATIN_1 = 28591;
    if (bytes.starts_with("\xEF\xBB\xBF")) return std::nullopt;
    if (auto document = parse_json(bytes)) return std::move(*document);
    // GB2312 lies within GBK, and after Latin-1 no other single-byte page can do better.
    for (const unsigned page : {os::GBK, LATIN_1}) {
        auto document = parse_json(os::decode_code_page(page, bytes).value_or(""));
        if (document) return std::move(*document);
    }
    return std::nullopt;
}

bool is_empty_or_false(const Json& document) {
    return document.empty() || document == Json(false) || document == Json(0) ||
           document == Json("");
}

bool is_temporary_folder(const std::filesystem::path& folder) {
    const auto text = to_lower(path_text(folder));
    return contains(text, "\\temp\\") || contains(text, "/tmp/");
}

}  // namespace velka::dialpop
