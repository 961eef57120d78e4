#pragma once

#include <windows.h>

#include <ole2.h>
#include <uiautomationclient.h>

#include <wrl/client.h>

#include "os/handle.hpp"

namespace velka::uiaprobe {

using Microsoft::WRL::ComPtr;
using Element = ComPtr<IUIAutomationElement>;
using OwnedBstr = os::Owned<BSTR, SysFreeString>;

// Puts the calling thread into a single-threaded apartment, in which it stays so that the elements
// it was given stay valid. False when it belongs to another kind.
bool ensure_com();

// The one automation object, made on first use; null when COM or the object cannot be had.
ComPtr<IUIAutomation> shared_automation();

// Releases that object, and leaves the apartment if ensure_com began it for this thread.
void release_automation();

}  // namespace velka::uiaprobe
