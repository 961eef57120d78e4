// Stands in for UI Automation, which Wine lacks. Every window is an element, and the system's EDIT,
// BUTTON and STATIC controls behave as their kind does there.

// First, because it decides how the SDK's headers declare their interfaces.
#include "tests/standins/com_object.hpp"
//
#include <uiautomationclient.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <type_traits>
#include <variant>
#include <vector>

#include "base/text.hpp"
#include "os/window_info.hpp"
#include "tests/standins/target/automation_id.hpp"

namespace velka::rig {
namespace {

using Matcher = std::function<bool(HWND)>;
using Control = Object<HWND>;
using Condition = Object<Matcher>;
using Matches = Object<std::vector<HWND>>;
using Service = Object<std::monostate>;

constexpr HRESULT ELEMENT_NOT_ENABLED = static_cast<HRESULT>(0x80040200);
constexpr HRESULT ELEMENT_NOT_AVAILABLE = static_cast<HRESULT>(0x80040201);
constexpr HRESULT TIMED_OUT = static_cast<HRESULT>(0x80131505);
// How long a program's answer is waited for: as with the real thing, 20 s until the caller sets
// its own through IUIAutomation2.
std::atomic<UINT> ANSWER_TIMEOUT_MS = 20'000;

// --- What a window is and holds

CONTROLTYPEID control_type(HWND window) {
    const std::string kind = to_lower(os::window_class(window));
    if (kind == "edit") return UIA_EditControlTypeId;
    if (kind == "button") return UIA_ButtonControlTypeId;
    return kind == "static" ? UIA_TextControlTypeId : UIA_WindowControlTypeId;
}

std::wstring name_of(HWND window) {
    return control_type(window) == UIA_EditControlTypeId ? L"" : to_wide(os::window_title(window));
}

bool is_read_only(HWND field) {
    return (GetWindowLongW(field, GWL_STYLE) & ES_READONLY) != 0;
}

DWORD_PTR ask(HWND window, UINT message, WPARAM wparam = 0, const wchar_t* text = nullptr) {
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(window, message, wparam, reinterpret_cast<LPARAM>(text), SMTO_NORMAL,
                        ANSWER_TIMEOUT_MS, &answer);
    return answer;
}

std::wstring text_of(HWND field) {
    std::wstring text(ask(field, WM_GETTEXTLENGTH) + 1, L'\0');
    text.resize(ask(field, WM_GETTEXT, text.size(), text.data()));
    return text;
}

// Where a control lives and what it is are asked of its program, as UI Automation asks each
// window's provider: a program that reads no message keeps the question waiting.
HRESULT asked(HWND window) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (window == nullptr || process == GetCurrentProcessId()) return S_OK;
    DWORD_PTR answer = 0;
    return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, ANSWER_TIMEOUT_MS, &answer) != 0
               ? S_OK
               : TIMED_OUT;
}

HWND focused_window() {
    GUITHREADINFO info{.cbSize = sizeof(info)};
    GetGUIThreadInfo(0, &info);
    return info.hwndFocus != nullptr ? info.hwndFocus : GetForegroundWindow();
}

// Unlike WindowFromPoint, this finds disabled controls and labels too.
HWND window_at(POINT point) {
    HWND top_level = GetAncestor(WindowFromPoint(point), GA_ROOT);
    ScreenToClient(top_level, &point);
    HWND control = ChildWindowFromPointEx(top_level, point, CWP_SKIPINVISIBLE);
    return control != nullptr ? control : top_level;
}

std::vector<HWND> matching_controls(HWND parent, const Matcher& matches) {
    std::vector<HWND> found;
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (matches(child)) found.push_back(child);
    }
    return found;
}

// --- Answering

// As with the real thing, an element serves only while its window and the caller's COM last.
template <typename Value>
HRESULT give(const Control* control, Value* out, std::type_identity_t<Value> value) {
    APTTYPE apartment{};
    APTTYPEQUALIFIER qualifier{};
    if (FAILED(CoGetApartmentType(&apartment, &qualifier))) return CO_E_NOTINITIALIZED;
    if (!IsWindow(control->state)) return ELEMENT_NOT_AVAILABLE;
    if (const HRESULT late = asked(control->state); FAILED(late)) return late;
    *out = value;
    return S_OK;
}

HRESULT give_text(const Control* control, BSTR* out, const std::wstring& text) {
    const HRESULT result = give(control, out, nullptr);
    if (SUCCEEDED(result)) *out = SysAllocString(text.c_str());
    return result;
}

HRESULT set_value(const Control* field, const wchar_t* text) {
    if (!IsWindowEnabled(field->state) || is_read_only(field->state)) return ELEMENT_NOT_ENABLED;
    return ask(field->state, WM_SETTEXT, 0, text) != 0 ? S_OK : E_FAIL;
}

HRESULT set_focus(const Control* control) {
    const DWORD owner = GetWindowThreadProcessId(control->state, nullptr);
    AttachThreadInput(GetCurrentThreadId(), owner, TRUE);
    SetFocus(control->state);
    const bool focused = GetFocus() == control->state;
    AttachThreadInput(GetCurrentThreadId(), owner, FALSE);
    return focused ? S_OK : E_FAIL;
}

// --- Patterns; those with bare slot numbers are missing from the headers

const Interface<HWND> VALUE_PATTERN(
    IID_IUIAutomationValuePattern,
    {{SLOT_OF(IUIAutomationValuePattern, SetValue), set_value},
     {SLOT_OF(IUIAutomationValuePattern, get_CurrentValue),
      [](Control* self, BSTR* out) { return give_text(self, out, text_of(self->state)); }},
     {SLOT_OF(IUIAutomationValuePattern, get_CurrentIsReadOnly),
      [](Control* self, BOOL* out) { return give(self, out, is_read_only(self->state)); }}});

const Interface<HWND> TEXT_RANGE(
    {0xa543cc6a, 0xf4ae, 0x494b, {0x82, 0x39, 0xc8, 0x14, 0x48, 0x11, 0x87, 0xa8}},
    {{12, [](Control* self, int limit, BSTR* out) {
          return give_text(self, out, text_of(self->state).substr(0, limit));
      }}});

const Interface<HWND> TEXT_PATTERN(
    {0x32eba289, 0x3583, 0x42c9, {0x9c, 0x59, 0x3b, 0x6d, 0x9a, 0x1e, 0x9b, 0x6a}},
    {{7, [](Control* self, void** out) { return TEXT_RANGE.create(self->state, out); }}});

const Interface<HWND> INVOKE_PATTERN(
    {0xfb377fbe, 0x8ea6, 0x46d5, {0x9c, 0x73, 0x64, 0x99, 0x64, 0x2d, 0x30, 0x59}},
    {{3, [](Control* self) {
          if (!IsWindowEnabled(self->state)) return ELEMENT_NOT_ENABLED;
          ask(self->state, BM_CLICK);
          return S_OK;
      }}});

// A label takes a new text only this way.
const Interface<HWND> LEGACY_PATTERN(IID_IUIAutomationLegacyIAccessiblePattern,
                                     {{SLOT_OF(IUIAutomationLegacyIAccessiblePattern, SetValue),
                                       set_value}});

struct PatternRow {
    CONTROLTYPEID type;
    PATTERNID id;
    const Interface<HWND>& pattern;
};

const PatternRow PATTERNS[] = {
    {UIA_EditControlTypeId, UIA_ValuePatternId, VALUE_PATTERN},
    {UIA_EditControlTypeId, UIA_TextPatternId, TEXT_PATTERN},
    {UIA_ButtonControlTypeId, UIA_InvokePatternId, INVOKE_PATTERN},
    {UIA_TextControlTypeId, UIA_LegacyIAccessiblePatternId, LEGACY_PATTERN}};

// A pattern that the control lacks is a null, not an error.
HRESULT get_pattern(const Control* control, PATTERNID id, const IID& iid, void** out) {
    const HRESULT result = give(control, out, nullptr);
    for (const PatternRow& row : PATTERNS) {
        if (SUCCEEDED(result) && row.id == id && row.type == control_type(control->state)) {
            return row.pattern.create_as(iid, control->state, out);
        }
    }
    return result;
}

// --- Elements

HRESULT give_element(HWND window, void** out);

const Interface<std::vector<HWND>> ELEMENT_ARRAY(IID_IUIAutomationElementArray,
                                                 {{SLOT_OF(IUIAutomationElementArray, get_Length),
                                                   [](Matches* self, int* out) {
                                                       *out = static_cast<int>(self->state.size());
                                                       return S_OK;
                                                   }},
                                                  {SLOT_OF(IUIAutomationElementArray, GetElement),
                                                   [](Matches* self, int index, void** out) {
                                                       return give_element(self->state[index], out);
                                                   }}});

const Interface<HWND> ELEMENT(
    IID_IUIAutomationElement,
    {{SLOT_OF(IUIAutomationElement, SetFocus), set_focus},
     {SLOT_OF(IUIAutomationElement, GetCurrentPatternAs), get_pattern},
     {SLOT_OF(IUIAutomationElement, FindFirst),
      [](Control* self, TreeScope, Condition* condition, void** out) {
          const auto found = matching_controls(self->state, condition->state);
          return found.empty() ? give(self, out, nullptr) : give_element(found.front(), out);
      }},
     {SLOT_OF(IUIAutomationElement, FindAll),
      [](Control* self, TreeScope, Condition* condition, void** out) {
          return ELEMENT_ARRAY.create(matching_controls(self->state, condition->state), out);
      }},
     {SLOT_OF(IUIAutomationElement, get_CurrentControlType),
      [](Control* self, CONTROLTYPEID* out) { return give(self, out, control_type(self->state)); }},
     {SLOT_OF(IUIAutomationElement, get_CurrentName),
      [](Control* self, BSTR* out) { return give_text(self, out, name_of(self->state)); }},
     {SLOT_OF(IUIAutomationElement, get_CurrentAutomationId),
      [](Control* self, BSTR* out) { return give_text(self, out, automation_id(self->state)); }},
     {SLOT_OF(IUIAutomationElement, get_CurrentClassName),
      [](Control* self, BSTR* out) {
          return give_text(self, out, to_wide(os::window_class(self->state)));
      }},
     {SLOT_OF(IUIAutomationElement, get_CurrentIsEnabled),
      [](Control* self, BOOL* out) { return give(self, out, IsWindowEnabled(self->state)); }},
     {SLOT_OF(IUIAutomationElement, get_CurrentBoundingRectangle), [](Control* self, RECT* out) {
          const auto rect = IsWindowVisible(self->state) ? os::window_rect(self->state) : RECT{};
          return give(self, out, rect.value_or(RECT{}));
      }}});

HRESULT give_element(HWND window, void** out) {
    *out = nullptr;
    return IsWindow(window) ? ELEMENT.create(window, out) : ELEMENT_NOT_AVAILABLE;
}

// What a caller may have fetched along with the element, in the one question that found it. Of a
// window these never change, so they are read as they are asked for.
HRESULT give_cached(PROPERTYID id, VARIANT* out, HWND window) {
    VariantInit(out);
    switch (id) {
    case UIA_ControlTypePropertyId:
        out->vt = VT_I4;
        out->lVal = control_type(window);
        return S_OK;
    case UIA_IsTextPatternAvailablePropertyId:
        out->vt = VT_BOOL;
        out->boolVal = std::ranges::any_of(PATTERNS,
                                           [&](const PatternRow& row) {
                                               return row.id == UIA_TextPatternId &&
                                                      row.type == control_type(window);
                                           })
                           ? VARIANT_TRUE
                           : VARIANT_FALSE;
        return S_OK;
    case UIA_ClassNamePropertyId:
    case UIA_AutomationIdPropertyId:
        out->vt = VT_BSTR;
        out->bstrVal =
            SysAllocString(id == UIA_ClassNamePropertyId ? to_wide(os::window_class(window)).c_str()
                                                         : automation_id(window).c_str());
        return S_OK;
    default:
        return E_INVALIDARG;
    }
}

template <typename Value>
HRESULT give_cached_as(Control* self, PROPERTYID id, Value* out) {
    VARIANT value;
    const HRESULT result = give_cached(id, &value, self->state);
    if (FAILED(result)) return result;
    if constexpr (std::is_same_v<Value, BSTR>) {
        *out = value.bstrVal;
    } else {
        *out = value.lVal;
    }
    return S_OK;
}

// An element found with a cache request: its cached values come without asking its program again.
// One found without answers none of them, as with the real thing.
const Interface<HWND> CACHED_ELEMENT(
    ELEMENT,
    {{SLOT_OF(IUIAutomationElement, GetCachedPropertyValue),
      [](Control* self, PROPERTYID id, VARIANT* out) { return give_cached(id, out, self->state); }},
     {SLOT_OF(IUIAutomationElement, get_CachedControlType),
      [](Control* self, CONTROLTYPEID* out) {
          return give_cached_as(self, UIA_ControlTypePropertyId, out);
      }},
     {SLOT_OF(IUIAutomationElement, get_CachedClassName),
      [](Control* self, BSTR* out) { return give_cached_as(self, UIA_ClassNamePropertyId, out); }},
     {SLOT_OF(IUIAutomationElement, get_CachedAutomationId), [](Control* self, BSTR* out) {
          return give_cached_as(self, UIA_AutomationIdPropertyId, out);
      }}});

// Which properties it asks for matters not: every cached element can give all four above.
const Interface<std::monostate> CACHE_REQUEST(
    IID_IUIAutomationCacheRequest,
    {{SLOT_OF(IUIAutomationCacheRequest, AddProperty), [](Service*, PROPERTYID) { return S_OK; }},
     {SLOT_OF(IUIAutomationCacheRequest, AddPattern), [](Service*, PATTERNID) { return S_OK; }}});

// --- The automation object

const Interface<Matcher> CONDITION(IID_IUIAutomationCondition, {});

HRESULT create_property_condition(Service* /*self*/, PROPERTYID id, VARIANT value, void** out) {
    if (id == UIA_ControlTypePropertyId && value.vt == VT_I4) {
        return CONDITION.create(
            [type = value.lVal](HWND window) { return control_type(window) == type; }, out);
    }
    if (value.vt != VT_BSTR || (id != UIA_NamePropertyId && id != UIA_AutomationIdPropertyId)) {
        return E_INVALIDARG;
    }
    const auto read = id == UIA_NamePropertyId ? name_of : automation_id;
    return CONDITION.create(
        [read, text = std::wstring(value.bstrVal)](HWND window) { return read(window) == text; },
        out);
}

HRESULT create_and_condition(Service* /*self*/, Condition* left, Condition* right, void** out) {
    return CONDITION.create([first = left->state, second = right->state](
                                HWND window) { return first(window) && second(window); },
                            out);
}

HRESULT set_answer_timeout(Service* /*self*/, DWORD milliseconds) {
    ANSWER_TIMEOUT_MS = milliseconds;
    return S_OK;
}

const Interface<std::monostate> AUTOMATION(
    IID_IUIAutomation2,
    {{SLOT_OF(IUIAutomation, CreatePropertyCondition), create_property_condition},
     {SLOT_OF(IUIAutomation2, put_TransactionTimeout), set_answer_timeout},
     {SLOT_OF(IUIAutomation, CreateAndCondition), create_and_condition},
     {SLOT_OF(IUIAutomation, ElementFromHandle),
      [](Service*, HWND window, void** out) { return give_element(window, out); }},
     {SLOT_OF(IUIAutomation, ElementFromPoint),
      [](Service*, POINT point, void** out) {
          HWND window = window_at(point);
          if (const HRESULT late = asked(window); FAILED(late)) return late;
          return give_element(window, out);
      }},
     {SLOT_OF(IUIAutomation, GetFocusedElement),
      [](Service*, void** out) {
          HWND window = focused_window();
          if (const HRESULT late = asked(window); FAILED(late)) return late;
          return give_element(window, out);
      }},
     {SLOT_OF(IUIAutomation, CreateCacheRequest),
      [](Service*, void** out) { return CACHE_REQUEST.create({}, out); }},
     {SLOT_OF(IUIAutomation, GetFocusedElementBuildCache),
      [](Service*, void* /*request*/, void** out) {
          *out = nullptr;
          HWND window = focused_window();
          if (const HRESULT late = asked(window); FAILED(late)) return late;
          return IsWindow(window) ? CACHED_ELEMENT.create(window, out) : ELEMENT_NOT_AVAILABLE;
      }}},
    IID_IUIAutomation);

const Interface<std::monostate> FACTORY(IID_IClassFactory,
                                        {{SLOT_OF(IClassFactory, CreateInstance),
                                          [](Service*, IUnknown*, const IID& iid, void** out) {
                                              return AUTOMATION.create_as(iid, {}, out);
                                          }}});

}  // namespace
}  // namespace velka::rig

extern "C" HRESULT WINAPI DllGetClassObject(const CLSID& /*clsid*/, const IID& iid, void** out) {
    return velka::rig::FACTORY.create_as(iid, {}, out);
}
