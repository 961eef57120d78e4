#include <cstdlib>
#include <cstring>
#include <map>
#include <tuple>

#include "base/shared.hpp"
#include "dlls/uiaprobe/element.hpp"
#include "dlls/uiaprobe/exports.hpp"
#include "dlls/uiaprobe/search.hpp"

using namespace velka;
using namespace velka::uiaprobe;

namespace {

constexpr auto VERDICT_LIFETIME = 1s;

// Automation id, class name and control type.
using ControlKey = std::tuple<std::optional<std::wstring>, std::optional<std::wstring>,
                              std::optional<CONTROLTYPEID>>;

struct Verdict {
    bool is_text_edit = false;
    Clock::time_point reached_at;
};

Locked<std::map<ControlKey, Verdict>> CONTROL_CACHE;

std::optional<bool> fresh_verdict(const ControlKey& key) {
    const auto cache = CONTROL_CACHE.lock();
    const auto found = cache->find(key);
    if (found == cache->end() || Clock::now() - found->second.reached_at >= VERDICT_LIFETIME) {
        return std::nullopt;
    }
    return found->second.is_text_edit;
}

bool is_usable(UiaHandle element) {
    return element != nullptr && ensure_com();
}

wchar_t* copy_for_caller(const std::optional<std::wstring>& text) {
    return _wcsdup(text ? text->c_str() : L"");
}

Search by_name(Element root, const wchar_t* text, CONTROLTYPEID type) {
    return {std::move(root), UIA_NamePropertyId, text, type};
}

Search by_automation_id(Element root, const wchar_t* text, CONTROLTYPEID type) {
    return {std::move(root), UIA_AutomationIdPropertyId, text, type};
}

int hand_over(std::vector<Element> elements, UiaHandle** out_array) {
    if (elements.empty() || out_array == nullptr) return 0;
    auto* const array = static_cast<UiaHandle*>(CoTaskMemAlloc(elements.size() * sizeof(void*)));
    if (array == nullptr) return 0;
    int count = 0;
    for (Element& element : elements) array[count++] = element.Detach();
    *out_array = array;
    return count;
}

}  // namespace

// --- Getting and giving back elements

// With what every question of a field asks of it, fetched in the same round trip to its program.
UiaHandle get_focused_element() noexcept {
    UiaHandle element = nullptr;
    const auto automation = shared_automation();
    if (!automation) return nullptr;
    const auto request = field_cache_request(*automation.Get());
    const HRESULT found = request ? automation->GetFocusedElementBuildCache(request.Get(), &element)
                                  : automation->GetFocusedElement(&element);
    return SUCCEEDED(found) ? element : nullptr;
}

UiaHandle element_from_point(int screen_x, int screen_y) noexcept {
    UiaHandle element = nullptr;
    const auto automation = shared_automation();
    if (!automation || FAILED(automation->ElementFromPoint({screen_x, screen_y}, &element))) {
        return nullptr;
    }
    return element;
}

UiaHandle get_root_element_from_window(HWND window) noexcept {
    return root_element(window).Detach();
}

void release_element(UiaHandle element) noexcept {
    if (element != nullptr) element->Release();
}

DWORD get_element_refcount(UiaHandle element) noexcept {
    if (element == nullptr) return 0;
    element->AddRef();
    return element->Release();
}

// --- Properties

int is_element_valid(UiaHandle element) noexcept {
    return is_usable(element) && is_present(*element);
}

int is_element_enabled(UiaHandle element) noexcept {
    BOOL enabled = FALSE;
    if (!is_usable(element) || FAILED(element->get_CurrentIsEnabled(&enabled))) return -1;
    return enabled != FALSE;
}

int get_element_info(UiaHandle element, wchar_t** automation_id, wchar_t** class_name,
                     wchar_t** name, int* control_type) noexcept {
    if (!is_usable(element)) return 0;
    if (automation_id) *automation_id = copy_for_caller(uiaprobe::automation_id(*element));
    if (class_name) *class_name = copy_for_caller(uiaprobe::class_name(*element));
    if (name) *name = copy_for_caller(uiaprobe::name(*element));
    if (control_type) *control_type = uiaprobe::control_type(*element).value_or(0);
    return 1;
}

int get_element_automation_id(UiaHandle element, wchar_t** out) noexcept {
    return out != nullptr && get_element_info(element, out, nullptr, nullptr, nullptr);
}

int get_element_rect(UiaHandle element, int* left, int* top, int* right, int* bottom) noexcept {
    if (!left || !top || !right || !bottom || !is_usable(element)) return 0;
    const auto rect = bounding_rect(*element);
    if (!rect) return 0;
    *left = rect->left;
    *top = rect->top;
    *right = rect->right;
    *bottom = rect->bottom;
    return 1;
}

int set_element_focus(UiaHandle element) noexcept {
    return is_usable(element) && SUCCEEDED(element->SetFocus());
}

// --- Text

wchar_t* get_text_from_element(UiaHandle element) noexcept {
    return is_usable(element) ? copy_for_caller(read_text(*element)) : nullptr;
}

int set_text_to_element(UiaHandle element, const wchar_t* text) noexcept {
    return text != nullptr && is_usable(element) && write_text(*element, text);
}

void free_string(wchar_t* text) noexcept {
    std::free(text);
}

int is_text_edit_control_from_element(UiaHandle element) noexcept {
    if (!is_usable(element)) return -1;
    const ControlKey key{automation_id(*element), class_name(*element), control_type(*element)};
    // Without its type the element was not asked, and a verdict kept for it would stand in for
    // every other that fails so.
    if (!std::get<2>(key)) return -1;
    if (const auto verdict = fresh_verdict(key)) return *verdict;
    const auto verdict = is_text_edit(*element);
    if (!verdict) return -1;
    CONTROL_CACHE.lock()->insert_or_assign(key, Verdict{*verdict, Clock::now()});
    return *verdict;
}

void clear_control_cache() noexcept {
    CONTROL_CACHE.set({});
}

int get_cache_size() noexcept {
    return static_cast<int>(CONTROL_CACHE.lock()->size());
}

// --- Searching

UiaHandle find_element_by_name_and_type(HWND window, const wchar_t* name,
                                        int control_type) noexcept {
    return by_name(root_element(window), name, control_type).first_visible().Detach();
}

UiaHandle find_element_by_automationid_and_type(HWND window, const wchar_t* automation_id,
                                                int control_type) noexcept {
    const Search search = by_automation_id(root_element(window), automation_id, control_type);
    return search.first_visible().Detach();
}

int find_all_buttons_in_window(HWND window, const wchar_t* name, UiaHandle** out_array) noexcept {
    const Search buttons = by_name(root_element(window), name, UIA_ButtonControlTypeId);
    return hand_over(buttons.all_visible(), out_array);
}

int find_buttons_by_automationid_in_window(HWND window, const wchar_t* automation_id,
                                           UiaHandle** out_array) noexcept {
    const Search buttons =
        by_automation_id(root_element(window), automation_id, UIA_ButtonControlTypeId);
    return hand_over(buttons.all_visible(), out_array);
}

void release_button_array(UiaHandle* array, int count) noexcept {
    if (array == nullptr) return;
    for (int index = 0; index < count; ++index) release_element(array[index]);
    CoTaskMemFree(array);
}

// --- Clicking

int click_element(UiaHandle element) noexcept {
    return is_usable(element) && press(*element);
}

int click_element_by_name_and_type(HWND window, const wchar_t* name, int control_type) noexcept {
    return click_element(by_name(root_element(window), name, control_type).first_visible().Get());
}

int click_button_by_automationid_in_window(HWND window, const wchar_t* automation_id) noexcept {
    const Search buttons =
        by_automation_id(root_element(window), automation_id, UIA_ButtonControlTypeId);
    return click_element(buttons.first_visible().Get());
}

int click_button_in_element(UiaHandle root, const wchar_t* name) noexcept {
    return click_element(by_name(root, name, UIA_ButtonControlTypeId).first().Get());
}

int click_button_in_window(HWND window, const wchar_t* name) noexcept {
    return click_button_in_element(root_element(window).Get(), name);
}

void cleanup_uia() noexcept {
    release_automation();
    clear_control_cache();
}
