#include "base/quote.hpp"

#include <algorithm>

#include "base/json.hpp"
#include "base/text.hpp"

namespace velka {

std::string quoted_text(std::string_view text) {
    return compact_json(Json(text));
}

std::string list_text(const std::vector<std::string>& texts) {
    std::vector<std::string> quoted(texts.size());
    std::ranges::transform(texts, quoted.begin(), quoted_text);
    return "[" + join(quoted, ", ") + "]";
}

}  // namespace velka
