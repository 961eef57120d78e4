#include "runner/order_title.hpp"

#include <fmt/core.h>

namespace velka::runner {
namespace {

std::optional<std::string_view> field(std::string_view title, std::string_view opening) {
    const auto start = title.find(opening);
    if (start == std::string_view::npos) return std::nullopt;
    title.remove_prefix(start + opening.size());
    const auto end = title.find_first_of(R"()\/:)");
    if (end == 0 || end == std::string_view::npos || title[end] != ')') return std::nullopt;
    return title.substr(0, end);
}

}  // namespace

std::optional<std::string> order_folder_name(std::string_view main_title) {
    const auto number = field(main_title, "订单号(");
    const auto name = field(main_title, "订单名称(");
    if (!number || !name) return std::nullopt;
    return fmt::format("{}_{}", *number, *name);
}

}  // namespace velka::runner
