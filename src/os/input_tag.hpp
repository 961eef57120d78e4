#pragma once

#include <windows.h>

namespace velka::os {

// The extra information of the program's own input events, which its hooks let pass.
inline constexpr ULONG_PTR INJECTED_INPUT_TAG = 0x56454C4B;

}  // namespace velka::os
