#include "runner/handlers/texture_names.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "overlays/input_mode.hpp"

namespace velka::runner {
namespace {

constexpr std::size_t HISTORY_LENGTH = 5;
constexpr std::u32string_view PUNCTUATION = U"_- .()（）";

// Numbers that Windows does not count as letters or digits: fractions, and numerals that are
// raised, Roman, circled or in brackets.
constexpr std::pair<char32_t, char32_t> OTHER_NUMBERS[] = {
    {U'²', U'³'},   {U'¹', U'¹'},   {U'¼', U'¾'},   {U'⁴', U'⁹'},   {U'₀', U'₉'},
    {U'⅐', U'↉'},   {U'①', U'⒛'},   {U'⓪', U'⓿'},   {U'❶', U'➓'},   {U'〇', U'〇'},
    {U'㈠', U'㈩'}, {U'㉑', U'㉟'}, {U'㊀', U'㊉'}, {U'㊱', U'㊿'},
};

std::wstring lower_case(std::string_view text) {
    auto wide = to_wide(text);
    CharLowerBuffW(wide.data(), static_cast<DWORD>(wide.size()));
    return wide;
}

}  // namespace

bool is_texture_name_char(char32_t character) {
    const auto holds = [&](auto range) {
        return character >= range.first && character <= range.second;
    };
    return overlays::is_control_char(character) ||
           PUNCTUATION.find(character) != std::u32string_view::npos ||
           (character <= 0xFFFF && IsCharAlphaNumericW(static_cast<wchar_t>(character))) ||
           std::ranges::any_of(OTHER_NUMBERS, holds);
}

void TextureHistory::remember(std::string_view name) {
    std::erase(names_, name);
    names_.emplace(names_.begin(), name);
    if (names_.size() > HISTORY_LENGTH) names_.pop_back();
}

std::vector<std::string> TextureHistory::matching(std::string_view typed) const {
    const auto needle = lower_case(trim(typed));
    auto names = names_;
    std::erase_if(names, [&](const std::string& name) {
        return lower_case(name).find(needle) == std::wstring::npos;
    });
    return names;
}

}  // namespace velka::runner
