#include "dlls/uiaprobe/search.hpp"

#include "dlls/uiaprobe/element.hpp"

namespace velka::uiaprobe {
namespace {

using Condition = ComPtr<IUIAutomationCondition>;

Condition text_condition(IUIAutomation& automation, PROPERTYID property, const wchar_t* text) {
    const OwnedBstr copy(SysAllocString(text));
    VARIANT value{};
    value.vt = VT_BSTR;
    value.bstrVal = copy.get();
    Condition condition;
    automation.CreatePropertyCondition(property, value, condition.GetAddressOf());
    return condition;
}

Condition narrowed_to_type(IUIAutomation& automation, const Condition& other, CONTROLTYPEID type) {
    VARIANT value{};
    value.vt = VT_I4;
    value.lVal = type;
    Condition of_type;
    automation.CreatePropertyCondition(UIA_ControlTypePropertyId, value, of_type.GetAddressOf());
    Condition both;
    if (of_type) automation.CreateAndCondition(of_type.Get(), other.Get(), both.GetAddressOf());
    return both;
}

bool is_nowhere(const RECT& rect) {
    return rect.left == 0 && rect.top == 0 && rect.right == 0 && rect.bottom == 0;
}

}  // namespace

Element root_element(HWND window) {
    const auto automation = window != nullptr ? shared_automation() : nullptr;
    Element root;
    if (automation) automation->ElementFromHandle(window, root.GetAddressOf());
    return root;
}

Search::Search(Element root, PROPERTYID property, const wchar_t* text, CONTROLTYPEID control_type)
    : root_(std::move(root)) {
    const auto automation = root_ && text != nullptr ? shared_automation() : nullptr;
    if (!automation) return;
    condition_ = text_condition(*automation.Get(), property, text);
    if (condition_ && control_type > 0) {
        condition_ = narrowed_to_type(*automation.Get(), condition_, control_type);
    }
}

Element Search::first() const {
    Element found;
    if (condition_) root_->FindFirst(TreeScope_Descendants, condition_.Get(), found.GetAddressOf());
    return found;
}

Element Search::first_visible() const {
    // The first match nearly always serves, and finding it does not walk the whole tree.
    if (Element found = first()) {
        const auto rect = bounding_rect(*found.Get());
        if (rect && !is_nowhere(*rect)) return found;
    }
    const auto visible = all_visible();
    return visible.empty() ? nullptr : visible.front();
}

std::vector<Element> Search::all_visible() const {
    ComPtr<IUIAutomationElementArray> matches;
    if (condition_) root_->FindAll(TreeScope_Descendants, condition_.Get(), matches.GetAddressOf());
    int count = 0;
    if (!matches || FAILED(matches->get_Length(&count))) return {};

    std::vector<Element> visible;
    for (int index = 0; index < count; ++index) {
        Element element;
        if (FAILED(matches->GetElement(index, element.GetAddressOf())) || !element) continue;
        const auto rect = bounding_rect(*element.Get());
        if (!rect || !is_nowhere(*rect)) visible.push_back(std::move(element));
    }
    return visible;
}

}  // namespace velka::uiaprobe
