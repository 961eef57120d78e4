#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

namespace velka::winwatch {

// "HwndWrapper[app;;id]" becomes "HwndWrapper[app;;*]", since each such window has an id of its
// own. Other names stay as they are.
std::wstring normalize_class_name(std::wstring_view name);

// The window classes whose creations are not reported. Its user does the locking.
class RejectSet {
public:
    static constexpr std::size_t CAPACITY = 2048;

    // A full set is emptied first.
    void add(std::wstring_view class_name);
    [[nodiscard]] bool contains(std::wstring_view class_name) const;

private:
    std::unordered_set<std::wstring> names_;
};

}  // namespace velka::winwatch
