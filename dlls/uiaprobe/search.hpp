#pragma once

#include <vector>

#include "dlls/uiaprobe/automation.hpp"

namespace velka::uiaprobe {

// Null when the window has none.
Element root_element(HWND window);

// The descendants of a root whose name or automation id is a given text, in tree order.
// With a null root or text it finds nothing.
class Search {
public:
    // A control type of 0 or less is any.
    Search(Element root, PROPERTYID property, const wchar_t* text, CONTROLTYPEID control_type);

    [[nodiscard]] Element first() const;
    // These pass over elements that are known to have no place on the screen.
    [[nodiscard]] Element first_visible() const;
    [[nodiscard]] std::vector<Element> all_visible() const;

private:
    Element root_;
    ComPtr<IUIAutomationCondition> condition_;
};

}  // namespace velka::uiaprobe
