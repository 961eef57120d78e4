#include "dxf/handles.hpp"

#include <algorithm>
#include <charconv>
#include <numeric>
#include <utility>

#include <fmt/compile.h>

namespace velka::dxf {
namespace {

// Far beyond any real handle, and far enough from the end of the range to count on from.
constexpr std::uint64_t HANDLE_LIMIT = std::uint64_t{1} << 62;

// In a dimension style the code 5 names an arrow block.
GroupCode handle_code(const DxfRecord& record) {
    return record.type == "DIMSTYLE" ? 105 : HANDLE;
}

// 0 for a malformed one.
std::uint64_t parse_handle(std::string_view text) {
    std::uint64_t number = 0;
    const char* const begin = text.data();
    const auto [end, error] = std::from_chars(begin, begin + text.size(), number, 16);
    return error == std::errc() && end == begin + text.size() && number < HANDLE_LIMIT ? number : 0;
}

std::string handle_text(std::uint64_t number) {
    return fmt::format(FMT_COMPILE("{:X}"), number);
}

std::vector<DxfRecord*> records_besides_entities(Drawing& drawing) {
    std::vector<DxfRecord*> records;
    for (auto& table : drawing.tables) {
        records.push_back(&table.head);
        for (auto& entry : table.entries) records.push_back(&entry);
    }
    for (auto& block : drawing.blocks) records.insert(records.end(), {&block.begin, &block.end});
    for (auto& object : drawing.objects) records.push_back(&object);
    return records;
}

// Sets all but the first of equal numbers to 0.
void clear_duplicates(std::vector<std::uint64_t>& numbers) {
    std::vector<std::size_t> order(numbers.size());
    std::iota(order.begin(), order.end(), 0);
    std::ranges::stable_sort(order, {}, [&](std::size_t index) { return numbers[index]; });
    std::uint64_t previous = 0;
    for (const auto index : order) {
        if (numbers[index] == std::exchange(previous, numbers[index])) numbers[index] = 0;
    }
}

// The index of the owner's group, or else of the place where it would stand. Groups of the same
// code within braces or behind a subclass marker are other references.
std::size_t owner_index(const Groups& groups) {
    bool in_braces = false;
    const auto found = std::ranges::find_if(groups, [&](const DxfGroup& group) {
        if (group.code == APPLICATION_BRACE) in_braces = group.text().starts_with('{');
        return group.code == SUBCLASS || group.code == EXTENDED_DATA ||
               (group.code == OWNER && !in_braces);
    });
    return found - groups.begin();
}

}  // namespace

std::uint64_t handle_number(const DxfRecord& record) {
    return parse_handle(text_of(record.groups, handle_code(record)));
}

void set_handle(DxfRecord& record, std::uint64_t number) {
    const auto code = handle_code(record);
    auto place = std::ranges::find(record.groups, code, &DxfGroup::code);
    if (place == record.groups.end())
        place = record.groups.insert(record.groups.begin(), {code, {}});
    place->value = handle_text(number);
}

Handles::Handles(Drawing& drawing, std::vector<std::uint64_t>& entity_handles) {
    const auto records = records_besides_entities(drawing);
    std::vector<std::uint64_t> numbers;
    numbers.reserve(records.size() + entity_handles.size());
    for (const auto* const record : records) numbers.push_back(handle_number(*record));
    numbers.insert(numbers.end(), entity_handles.begin(), entity_handles.end());
    clear_duplicates(numbers);

    if (const auto* const seed = find_variable(drawing, "$HANDSEED")) {
        next_ = std::max(next_, handle_number(*seed));
    }
    for (const auto number : numbers) next_ = std::max(next_, number + 1);

    auto number = numbers.begin();
    for (auto* const record : records) {
        if (*number++ == 0) erase_codes(record->groups, {handle_code(*record)});
    }
    for (auto& handle : entity_handles) {
        handle = *number != 0 ? *number : next_++;
        ++number;
    }
}

std::string Handles::of(DxfRecord& record) {
    const auto code = handle_code(record);
    if (find_group(record.groups, code) == nullptr) set_handle(record, next_++);
    return std::string(text_of(record.groups, code));
}

std::string Handles::seed() const {
    return handle_text(next_);
}

std::string_view owner_of(const DxfRecord& record) {
    const auto index = owner_index(record.groups);
    const bool has_owner = index < record.groups.size() && record.groups[index].code == OWNER;
    return has_owner ? record.groups[index].text() : std::string_view();
}

void set_owner(DxfRecord& record, std::string_view owner) {
    auto& groups = record.groups;
    auto place = groups.begin() + static_cast<std::ptrdiff_t>(owner_index(groups));
    if (place == groups.end() || place->code != OWNER) place = groups.insert(place, {OWNER, {}});
    place->value = std::string(owner);
}

}  // namespace velka::dxf
