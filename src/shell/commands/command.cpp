#include "shell/commands/command.hpp"

#include <algorithm>

#include "base/files.hpp"
#include "base/text.hpp"
#include "os/door.hpp"

namespace velka::shell {
namespace {

template <typename T>
Result<> take(bool acceptable, std::string_view expected, const Json& json, T& value) {
    if (json.is_null()) return fail("缺少该参数");
    if (!acceptable) return fail("应为{}", expected);
    json.get_to(value);
    return {};
}

bool is_int(const Json& json) {
    if (json.is_number_unsigned()) return std::in_range<int>(json.get<std::uint64_t>());
    return json.is_number_integer() && std::in_range<int>(json.get<std::int64_t>());
}

bool is_text_list(const Json& json) {
    return json.is_array() && std::ranges::all_of(json, &Json::is_string);
}

}  // namespace

Result<> read_argument(const Json& json, std::string& text) {
    return take(json.is_string(), "文本", json, text);
}

Result<> read_argument(const Json& json, std::optional<std::string>& text) {
    if (json.is_null()) return {};
    return read_argument(json, text.emplace());
}

Result<> read_argument(const Json& json, bool& flag) {
    return take(json.is_boolean(), " true 或 false", json, flag);
}

Result<> read_argument(const Json& json, int& integer) {
    return take(is_int(json), " 32 位整数", json, integer);
}

Result<> read_argument(const Json& json, double& number) {
    return take(json.is_number(), "数字", json, number);
}

Result<> read_argument(const Json& json, config::Coordinate& point) {
    std::pair<int, int> pair;
    const auto read = take(json.is_array() && json.size() == 2 && std::ranges::all_of(json, is_int),
                           "两个整数 [x, y]", json, pair);
    point = {pair.first, pair.second};
    return read;
}

Result<> read_argument(const Json& json, std::vector<Json>& values) {
    return take(json.is_array(), "数组", json, values);
}

Result<> read_argument(const Json& json, CyclePatterns& patterns) {
    return take(json.is_object() && std::ranges::all_of(json, is_text_list), "以文本数组为值的对象",
                json, patterns);
}

Result<> read_argument(const Json& json, config::ClickSettings& settings) {
    const auto read = config::click_settings_from_json(json);
    if (!read) return fail(read.error());
    settings = *read;
    return {};
}

Result<> read_argument(const Json& json, FileName& name) {
    const auto read = read_argument(json, name.text);
    return read ? check_file_name(name.text) : read;
}

Result<> read_argument(const Json& json, AnyValue& value) {
    value.json = json;
    return {};
}

Result<> check_file_name(std::string_view name) {
    if (is_safe_file_name(name)) return {};
    return fail(R"(名称 '{}' 不可用：不能为空或是系统保留名，也不能含 \ / : * ? " < > |)", name);
}

void ArgumentReader::finish_key(const Result<>& read) {
    if (!read && !failure_) {
        failure_ =
            fail("命令 {} 的参数 {} 无效: {}", call_.command, keys_.front(), read.error().detail)
                .value();
    }
    keys_ = keys_.subspan(1);
}

Result<> labelled(std::string_view label, const Result<>& result) {
    if (!result) return fail("{}: {}", label, result.error().detail);
    return {};
}

Result<std::string> read_text(const fs::path& path, std::string_view shown_as) {
    auto text = os::read_in_folder(path);
    if (!text) return fail("读 {} 失败: {}", shown_as, text.error().detail);
    // The page would get it garbled, and might save it so.
    if (!is_valid_utf8(*text)) return fail("读 {} 失败: 不是有效的 UTF-8 文本", shown_as);
    return text;
}

}  // namespace velka::shell
