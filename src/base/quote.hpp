#pragma once

#include <string>
#include <string_view>
#include <vector>

// Texts as log lines show them.
namespace velka {

// In double quotes, with backslash escapes for quotes, backslashes and control characters.
std::string quoted_text(std::string_view text);
// ["first", "second"]
std::string list_text(const std::vector<std::string>& texts);

}  // namespace velka
