#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "base/json.hpp"
#include "config/coordinates.hpp"

// How a plain function becomes a page command: its parameter types say what the page must send,
// and its return type what the page gets back.
namespace velka::shell {

struct App;
class PageWindow;
class PageWorker;

struct Call {
    App& app;
    // The one whose page calls. None for a command in the background, whose window may be gone by
    // the time it runs.
    PageWindow* window;
    std::string_view command;
    const Json& arguments;
};

struct Command {
    std::string_view name;
    std::function<Result<Json>(const Call&)> run;
    // None for a command that runs on the user-interface thread.
    PageWorker App::* worker = nullptr;
};

// A command whose type tells whether its body takes the calling window, so that one which does
// cannot be put in the background.
template <bool TakesWindow>
struct CommandOf : Command {};

using CyclePatterns = decltype(config::CoordinateProfile::cycle_patterns);

// --- The kinds of argument. Each reader fails with its reason alone.

Result<> read_argument(const Json& json, std::string& text);
Result<> read_argument(const Json& json, std::optional<std::string>& text);  // may be missing
Result<> read_argument(const Json& json, bool& flag);
Result<> read_argument(const Json& json, int& integer);  // 7.0 is none
Result<> read_argument(const Json& json, double& number);
Result<> read_argument(const Json& json, config::Coordinate& point);  // [x, y]
Result<> read_argument(const Json& json, std::vector<Json>& values);
Result<> read_argument(const Json& json, CyclePatterns& patterns);
Result<> read_argument(const Json& json, config::ClickSettings& settings);

// A value whose shape the body checks itself.
struct AnyValue {
    Json json;
};
Result<> read_argument(const Json& json, AnyValue& value);

// A text that becomes part of a path, so that no body ever sees a name that could leave its folder.
struct FileName {
    std::string text;
};
Result<> read_argument(const Json& json, FileName& name);
Result<> check_file_name(std::string_view name);

// Hands out a body's parameters in order, and keeps the first failure.
class ArgumentReader {
public:
    ArgumentReader(const Call& call, std::span<const std::string_view> keys)
        : call_(call), keys_(keys) {}

    template <typename T>
    decltype(auto) next() {
        if constexpr (std::is_same_v<T, App>) {
            return static_cast<App&>(call_.app);
        } else if constexpr (std::is_same_v<T, PageWindow>) {
            return static_cast<PageWindow&>(*call_.window);
        } else {
            T value{};
            finish_key(read_argument(member(call_.arguments, keys_.front()), value));
            return T(std::move(value));
        }
    }

    [[nodiscard]] const std::optional<CommonError>& failure() const { return failure_; }

private:
    void finish_key(const Result<>& read);

    const Call& call_;
    std::span<const std::string_view> keys_;
    std::optional<CommonError> failure_;
};

// --- The kinds of answer. Nothing, and an empty optional, are null.

template <typename T>
Result<Json> to_answer(const T& value) {
    return Json(value);
}

template <typename T>
Result<Json> to_answer(const std::optional<T>& value) {
    return value ? Json(*value) : Json();
}

template <typename T>
Result<Json> to_answer(const Result<T>& result) {
    if (!result) return fail(result.error());
    if constexpr (std::is_void_v<T>) {
        return Json();
    } else {
        return to_answer(*result);
    }
}

template <typename T>
inline constexpr bool COMES_FROM_PAGE = !std::is_same_v<T, App> && !std::is_same_v<T, PageWindow>;

template <typename... Params>
inline constexpr bool TAKES_WINDOW =
    std::disjunction_v<std::is_same<std::remove_cvref_t<Params>, PageWindow>...>;

// `keys` name the body's parameters in order, leaving out those of the types App and PageWindow.
template <typename Answer, typename... Params, typename... Keys>
CommandOf<TAKES_WINDOW<Params...>> command(std::string_view name, Answer (*body)(Params...),
                                           Keys... keys) {
    static_assert((0 + ... + int{COMES_FROM_PAGE<std::remove_cvref_t<Params>>}) == sizeof...(Keys));
    return {{name, [body, names = std::vector<std::string_view>{keys...}](const Call& call) {
                 if constexpr (TAKES_WINDOW<Params...>) {
                     if (call.window == nullptr) {
                         return Result<Json>(fail("命令 {} 需要调用它的窗口", call.command));
                     }
                 }
                 ArgumentReader reader(call, names);
                 std::tuple<decltype(reader.next<std::remove_cvref_t<Params>>())...> values{
                     reader.next<std::remove_cvref_t<Params>>()...};
                 if (reader.failure()) return Result<Json>(fail(*reader.failure()));
                 if constexpr (std::is_void_v<Answer>) {
                     std::apply(body, std::move(values));
                     return Result<Json>(Json());
                 } else {
                     return to_answer(std::apply(body, std::move(values)));
                 }
             }}};
}

// --- For the bodies

// A failure becomes "<label>: <its detail>".
Result<> labelled(std::string_view label, const Result<>& result);
// A UTF-8 file's text. Fails with "读 <shown_as> 失败: …".
Result<std::string> read_text(const std::filesystem::path& path, std::string_view shown_as);

}  // namespace velka::shell
