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

// What may stand before the owner in a record's head: the handle, and what entities put first.
constexpr GroupCode HEAD_CODES[] = {
    HANDLE, 105, APPLICATION_BRACE, OWNER, LAYER, LINE_TYPE, 62, 67, 370, 420, 430, 440, 48, 60};

bool is_head_code(GroupCode code) {
    return std::ranges::find(HEAD_CODES, code) != std::end(HEAD_CODES);
}

// The index of the owner's group, or else of the place where it would stand. Groups of the same
// code within braces, or behind the head, are other references: a record without subclass
// markers has its head end at the first group that no head holds.
std::size_t owner_index(const Groups& groups) {
    bool in_braces = false;
    const auto found = std::ranges::find_if(groups, [&](const DxfGroup& group) {
        if (group.code == APPLICATION_BRACE) in_braces = group.text().starts_with('{');
        if (in_braces) return false;
        return group.code == SUBCLASS || group.code == EXTENDED_DATA || group.code == OWNER ||
               !is_head_code(group.code);
    });
    return found - groups.begin();
}

bool is_reference(GroupCode code) {
    return (code >= 320 && code <= 369) || (code >= 390 && code <= 399) || code == 480 ||
           code == 481 || code == 1005;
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
        if (*number == 0) {
            erase_codes(record->groups, {handle_code(*record)});
        } else {
            set_handle(*record, *number);
        }
        ++number;
        spell_references_alike(record->groups);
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

void spell_references_alike(Groups& groups) {
    for (auto& group : groups) {
        auto* const text = std::get_if<std::string>(&group.value);
        if (!is_reference(group.code) || text == nullptr) continue;
        std::uint64_t number = 0;
        const char* const end = text->data() + text->size();
        const auto parsed = std::from_chars(text->data(), end, number, 16);
        if (parsed.ec == std::errc() && parsed.ptr == end) *text = handle_text(number);
    }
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
