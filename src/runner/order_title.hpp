#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velka::runner {

// The folder "<number>_<name>" of the order that the target's main title shows as
// "订单号(<number>)" and "订单名称(<name>)". Nothing when either is missing, empty or could lead
// out of the export folder.
std::optional<std::string> order_folder_name(std::string_view main_title);

}  // namespace velka::runner
