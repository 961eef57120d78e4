#pragma once

#include <windows.h>

struct IUIAutomationElement;

// uiaprobe.dll answers questions about other programs' controls through UI Automation. Any thread
// outside COM's multithreaded apartment may call it. A failure gives null or 0.
//
// An element that is returned is given back with release_element, a text with free_string and an
// array with release_button_array. Arguments are only borrowed.
extern "C" {

using UiaHandle = IUIAutomationElement*;

UiaHandle get_focused_element() noexcept;
UiaHandle element_from_point(int screen_x, int screen_y) noexcept;
UiaHandle get_root_element_from_window(HWND window) noexcept;
void release_element(UiaHandle element) noexcept;
DWORD get_element_refcount(UiaHandle element) noexcept;

int is_element_valid(UiaHandle element) noexcept;
// -1 on failure.
int is_element_enabled(UiaHandle element) noexcept;
// Each output is optional. What cannot be read is given as an empty text or as 0.
int get_element_info(UiaHandle element, wchar_t** automation_id, wchar_t** class_name,
                     wchar_t** name, int* control_type) noexcept;
int get_element_automation_id(UiaHandle element, wchar_t** out) noexcept;
int get_element_rect(UiaHandle element, int* left, int* top, int* right, int* bottom) noexcept;
int set_element_focus(UiaHandle element) noexcept;

// Empty, not null, for an element without text.
wchar_t* get_text_from_element(UiaHandle element) noexcept;
int set_text_to_element(UiaHandle element, const wchar_t* text) noexcept;
void free_string(wchar_t* text) noexcept;

// Elements alike in automation id, class and control type share their answer for a second. -1
// when the element cannot be asked, as when its program does not answer in time.
int is_text_edit_control_from_element(UiaHandle element) noexcept;
void clear_control_cache() noexcept;
int get_cache_size() noexcept;

// The first match below the window that has a place on the screen. A type of 0 or less is any.
UiaHandle find_element_by_name_and_type(HWND window, const wchar_t* name,
                                        int control_type) noexcept;
UiaHandle find_element_by_automationid_and_type(HWND window, const wchar_t* automation_id,
                                                int control_type) noexcept;

// All matching buttons that have a place on the screen, and their number. With none, `out_array`
// is not written.
int find_all_buttons_in_window(HWND window, const wchar_t* name, UiaHandle** out_array) noexcept;
int find_buttons_by_automationid_in_window(HWND window, const wchar_t* automation_id,
                                           UiaHandle** out_array) noexcept;
void release_button_array(UiaHandle* array, int count) noexcept;

int click_element(UiaHandle element) noexcept;
int click_element_by_name_and_type(HWND window, const wchar_t* name, int control_type) noexcept;
int click_button_by_automationid_in_window(HWND window, const wchar_t* automation_id) noexcept;
// These two press the first button of that name even when it has no place on the screen.
int click_button_in_element(UiaHandle root, const wchar_t* name) noexcept;
int click_button_in_window(HWND window, const wchar_t* name) noexcept;

// Gives back what the library holds; it can be used again afterwards. No other call may be
// running, and the calling thread must have released its elements.
void cleanup_uia() noexcept;
}
