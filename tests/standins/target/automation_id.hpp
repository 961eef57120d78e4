#pragma once

#include <windows.h>

#include <array>
#include <string>

// A control's automation id is kept where other processes can read it: in a global atom that a
// window property names.
namespace velka::rig {

inline constexpr auto AUTOMATION_ID_PROPERTY = L"AutomationId";

inline void set_automation_id(HWND control, const std::wstring& id) {
    const std::uintptr_t atom = GlobalAddAtomW(id.c_str());
    SetPropW(control, AUTOMATION_ID_PROPERTY, reinterpret_cast<HANDLE>(atom));
}

inline std::wstring automation_id(HWND control) {
    const auto atom = reinterpret_cast<std::uintptr_t>(GetPropW(control, AUTOMATION_ID_PROPERTY));
    std::array<wchar_t, 256> id;
    return {id.data(), GlobalGetAtomNameW(static_cast<ATOM>(atom), id.data(), id.size())};
}

}  // namespace velka::rig
