#include "dlls/winwatch/reject_set.hpp"

namespace velka::winwatch {

std::wstring normalize_class_name(std::wstring_view name) {
    constexpr std::wstring_view PREFIX = L"HwndWrapper[";
    if (name.size() <= PREFIX.size() + 1 || !name.starts_with(PREFIX) || !name.ends_with(L']')) {
        return std::wstring(name);
    }
    name.remove_suffix(1);
    return std::wstring(name.substr(0, name.find(L";;"))) + L";;*]";
}

void RejectSet::add(std::wstring_view class_name) {
    if (names_.size() >= CAPACITY) names_.clear();
    names_.insert(normalize_class_name(class_name));
}

bool RejectSet::contains(std::wstring_view class_name) const {
    return names_.contains(normalize_class_name(class_name));
}

}  // namespace velka::winwatch
