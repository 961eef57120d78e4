#include "apps/dialpop/protocol.hpp"

#include <utility>
#include <vector>

#include "base/json.hpp"
#include "base/text.hpp"

namespace velka::dialpop {
namespace {

constexpr std::pair<std::string_view, CommandKind> COMMAND_WORDS[] = {
    {"DEBUG:ON", CommandKind::DebugOn}, {"DEBUG:OFF", CommandKind::DebugOff},
    {"SHOW", CommandKind::Show},        {"HIDE", CommandKind::Hide},
    {"EXIT", CommandKind::Exit},        {"REPOSITION", CommandKind::Reposition},
};

std::string ascii_text(const Json& scalar) {
    return scalar.dump(-1, ' ', /*ensure_ascii=*/true, Json::error_handler_t::replace);
}

}  // namespace

RadialCommand parse_command(std::string_view line) {
    for (const auto& [word, kind] : COMMAND_WORDS) {
        if (line == word) return {kind};
    }
    if (!line.starts_with("SCALE:")) return {CommandKind::Unknown};
    return {CommandKind::Scale, parse_number<double>(trim(split(line, ":")[1])).value_or(0)};
}

std::string selection_text(const Json& value) {
    if (!value.is_structured()) return ascii_text(value);
    std::vector<std::string> items;
    for (const auto& [key, item] : value.items()) {
        items.push_back((value.is_object() ? ascii_text(key) + ": " : "") + selection_text(item));
    }
    return value.is_object() ? '{' + join(items, ", ") + '}' : '[' + join(items, ", ") + ']';
}

}  // namespace velka::dialpop
