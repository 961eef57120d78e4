#pragma once

#include <optional>
#include <string>

#include "dlls/uiaprobe/automation.hpp"

// What can be asked of and done to one element. A call that fails counts as "not there".
namespace velka::uiaprobe {

// A cache request for the properties that the questions below ask, so that an element found with
// it answers them without asking its program again; null where none can be made.
ComPtr<IUIAutomationCacheRequest> field_cache_request(IUIAutomation& automation);

// Each of these takes the element's cached value where it has one.
std::optional<std::wstring> automation_id(IUIAutomationElement& element);
std::optional<std::wstring> class_name(IUIAutomationElement& element);
std::optional<std::wstring> name(IUIAutomationElement& element);
std::optional<CONTROLTYPEID> control_type(IUIAutomationElement& element);
std::optional<RECT> bounding_rect(IUIAutomationElement& element);
// Asks its program, whatever was cached with it: an element outlives its window.
bool is_present(IUIAutomationElement& element);

// Its writable value, else the text of its document, else nothing.
std::wstring read_text(IUIAutomationElement& element);
bool write_text(IUIAutomationElement& element, const wchar_t* text);
// Nothing when the element could not be asked, as when its program does not answer in time.
std::optional<bool> is_text_edit(IUIAutomationElement& element);
bool press(IUIAutomationElement& element);

}  // namespace velka::uiaprobe
