#include "dlls/uiaprobe/element.hpp"

#include "base/text.hpp"

namespace velka::uiaprobe {

// Three interfaces that our headers lack, as far as we call them. They must keep external linkage:
// the compiler would otherwise conclude that nothing implements them.

struct InvokePattern : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke() = 0;
};

struct TextRange : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Clone() = 0;
    virtual HRESULT STDMETHODCALLTYPE Compare() = 0;
    virtual HRESULT STDMETHODCALLTYPE CompareEndpoints() = 0;
    virtual HRESULT STDMETHODCALLTYPE ExpandToEnclosingUnit() = 0;
    virtual HRESULT STDMETHODCALLTYPE FindAttribute() = 0;
    virtual HRESULT STDMETHODCALLTYPE FindText() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAttributeValue() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBoundingRectangles() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetEnclosingElement() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetText(int max_length, BSTR* text) = 0;
};

struct TextPattern : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE RangeFromPoint() = 0;
    virtual HRESULT STDMETHODCALLTYPE RangeFromChild() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSelection() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVisibleRanges() = 0;
    virtual HRESULT STDMETHODCALLTYPE get_DocumentRange(TextRange** range) = 0;
};

namespace {

constexpr IID IID_INVOKE_PATTERN{
    0xfb377fbe, 0x8ea6, 0x46d5, {0x9c, 0x73, 0x64, 0x99, 0x64, 0x2d, 0x30, 0x59}};
constexpr IID IID_TEXT_PATTERN{
    0x32eba289, 0x3583, 0x42c9, {0x9c, 0x59, 0x3b, 0x6d, 0x9a, 0x1e, 0x9b, 0x6a}};
constexpr int WHOLE_TEXT = -1;
constexpr PROPERTYID CACHED_PROPERTIES[] = {UIA_AutomationIdPropertyId, UIA_ClassNamePropertyId,
                                            UIA_ControlTypePropertyId,
                                            UIA_IsTextPatternAvailablePropertyId};

template <typename Interface>
ComPtr<Interface> pattern(IUIAutomationElement& element, PATTERNID id, const IID& iid) {
    ComPtr<Interface> found;
    element.GetCurrentPatternAs(id, iid, reinterpret_cast<void**>(found.GetAddressOf()));
    return found;
}

ComPtr<TextPattern> text_pattern(IUIAutomationElement& element) {
    return pattern<TextPattern>(element, UIA_TextPatternId, IID_TEXT_PATTERN);
}

auto legacy_pattern(IUIAutomationElement& element) {
    return pattern<IUIAutomationLegacyIAccessiblePattern>(
        element, UIA_LegacyIAccessiblePatternId, IID_IUIAutomationLegacyIAccessiblePattern);
}

ComPtr<IUIAutomationValuePattern> writable_value(IUIAutomationElement& element) {
    auto value = pattern<IUIAutomationValuePattern>(element, UIA_ValuePatternId,
                                                    IID_IUIAutomationValuePattern);
    BOOL read_only = TRUE;
    if (!value || FAILED(value->get_CurrentIsReadOnly(&read_only)) || read_only) return nullptr;
    return value;
}

// Calls a method whose last parameter receives a text.
template <typename Interface, typename Method, typename... Args>
std::optional<std::wstring> call_for_text(Interface& object, Method method, Args... args) {
    BSTR text = nullptr;
    if (FAILED((object.*method)(args..., &text)) || text == nullptr) return std::nullopt;
    const OwnedBstr owned(text);
    return std::wstring(text, SysStringLen(text));
}

std::wstring document_text(IUIAutomationElement& element) {
    const auto document = text_pattern(element);
    ComPtr<TextRange> range;
    if (!document || FAILED(document->get_DocumentRange(range.GetAddressOf())) || !range) return {};
    return call_for_text(*range.Get(), &TextRange::GetText, WHOLE_TEXT).value_or(L"");
}

// What is cached is a value of the element that the call for it would have asked its program. A
// pattern that the element lacks comes as a null; a failure is a question left unanswered.
std::optional<bool> has_text_pattern(IUIAutomationElement& element) {
    VARIANT cached;
    VariantInit(&cached);
    if (SUCCEEDED(element.GetCachedPropertyValue(UIA_IsTextPatternAvailablePropertyId, &cached)) &&
        cached.vt == VT_BOOL) {
        return cached.boolVal != VARIANT_FALSE;
    }
    VariantClear(&cached);
    ComPtr<TextPattern> document;
    if (FAILED(element.GetCurrentPatternAs(UIA_TextPatternId, IID_TEXT_PATTERN,
                                           reinterpret_cast<void**>(document.GetAddressOf())))) {
        return std::nullopt;
    }
    return document != nullptr;
}

}  // namespace

ComPtr<IUIAutomationCacheRequest> field_cache_request(IUIAutomation& automation) {
    ComPtr<IUIAutomationCacheRequest> request;
    if (FAILED(automation.CreateCacheRequest(request.GetAddressOf())) || !request) return nullptr;
    for (const PROPERTYID id : CACHED_PROPERTIES) {
        if (FAILED(request->AddProperty(id))) return nullptr;
    }
    return request;
}

std::optional<std::wstring> automation_id(IUIAutomationElement& element) {
    if (auto cached = call_for_text(element, &IUIAutomationElement::get_CachedAutomationId))
        return cached;
    return call_for_text(element, &IUIAutomationElement::get_CurrentAutomationId);
}

std::optional<std::wstring> class_name(IUIAutomationElement& element) {
    if (auto cached = call_for_text(element, &IUIAutomationElement::get_CachedClassName))
        return cached;
    return call_for_text(element, &IUIAutomationElement::get_CurrentClassName);
}

std::optional<std::wstring> name(IUIAutomationElement& element) {
    return call_for_text(element, &IUIAutomationElement::get_CurrentName);
}

std::optional<CONTROLTYPEID> control_type(IUIAutomationElement& element) {
    CONTROLTYPEID type = 0;
    if (SUCCEEDED(element.get_CachedControlType(&type))) return type;
    if (FAILED(element.get_CurrentControlType(&type))) return std::nullopt;
    return type;
}

bool is_present(IUIAutomationElement& element) {
    CONTROLTYPEID type = 0;
    return SUCCEEDED(element.get_CurrentControlType(&type));
}

std::optional<RECT> bounding_rect(IUIAutomationElement& element) {
    RECT rect{};
    if (FAILED(element.get_CurrentBoundingRectangle(&rect))) return std::nullopt;
    return rect;
}

std::wstring read_text(IUIAutomationElement& element) {
    if (const auto value = writable_value(element)) {
        const auto text = call_for_text(*value.Get(), &IUIAutomationValuePattern::get_CurrentValue);
        if (text && !text->empty()) return *text;
    }
    return document_text(element);
}

bool write_text(IUIAutomationElement& element, const wchar_t* text) {
    const OwnedBstr copy(SysAllocString(text));
    const auto value = writable_value(element);
    if (value && SUCCEEDED(value->SetValue(copy.get()))) return true;
    const auto legacy = legacy_pattern(element);
    return legacy && SUCCEEDED(legacy->SetValue(copy.get()));
}

std::optional<bool> is_text_edit(IUIAutomationElement& element) {
    const auto type = control_type(element);
    if (!type) return std::nullopt;
    if (type == UIA_EditControlTypeId || type == UIA_DocumentControlTypeId ||
        type == UIA_TextControlTypeId) {
        return true;
    }
    const auto document = has_text_pattern(element);
    if (!document) return std::nullopt;
    if (*document) return true;
    const auto window_class = class_name(element);
    if (!window_class) return std::nullopt;
    const std::string lower = to_lower(to_utf8(*window_class));
    return contains(lower, "textbox") || contains(lower, "edit");
}

bool press(IUIAutomationElement& element) {
    if (const auto invoke =
            pattern<InvokePattern>(element, UIA_InvokePatternId, IID_INVOKE_PATTERN)) {
        return SUCCEEDED(invoke->Invoke());
    }
    const auto legacy = legacy_pattern(element);
    return legacy && SUCCEEDED(legacy->DoDefaultAction());
}

}  // namespace velka::uiaprobe
