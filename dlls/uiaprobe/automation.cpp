#include "dlls/uiaprobe/automation.hpp"

#include "base/shared.hpp"

namespace velka::uiaprobe {
namespace {

enum class Apartment { Unknown, BegunByHost, BegunHere };

thread_local Apartment THREAD_APARTMENT = Apartment::Unknown;

// Not a ComPtr: it must not be released while the process ends, when COM may be gone.
Locked<IUIAutomation*> AUTOMATION;

// A busy program would otherwise hold each question for 2 s to connect and 20 s to answer.
constexpr DWORD CONNECTION_TIMEOUT_MS = 300;
constexpr DWORD TRANSACTION_TIMEOUT_MS = 500;

void set_short_timeouts(IUIAutomation* automation) {
    IUIAutomation2* newer = nullptr;
    if (FAILED(automation->QueryInterface(IID_IUIAutomation2, reinterpret_cast<void**>(&newer)))) {
        return;
    }
    newer->put_ConnectionTimeout(CONNECTION_TIMEOUT_MS);
    newer->put_TransactionTimeout(TRANSACTION_TIMEOUT_MS);
    newer->Release();
}

IUIAutomation* create_automation() {
    void* object = nullptr;
    if (FAILED(CoCreateInstance(CLSID_CUIAutomation, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IUIAutomation, &object))) {
        return nullptr;
    }
    set_short_timeouts(static_cast<IUIAutomation*>(object));
    // COM may unload the object's DLL when this thread ends, while others still use the object.
    HMODULE server = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       *static_cast<const wchar_t**>(object), &server);  // its vtable lies there
    return static_cast<IUIAutomation*>(object);
}

}  // namespace

bool ensure_com() {
    if (THREAD_APARTMENT != Apartment::Unknown) return true;
    const HRESULT result =
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (FAILED(result)) return false;
    THREAD_APARTMENT = result == S_OK ? Apartment::BegunHere : Apartment::BegunByHost;
    return true;
}

ComPtr<IUIAutomation> shared_automation() {
    if (!ensure_com()) return nullptr;
    const auto automation = AUTOMATION.lock();
    if (*automation == nullptr) *automation = create_automation();
    return *automation;
}

void release_automation() {
    if (IUIAutomation* const automation = AUTOMATION.exchange(nullptr)) automation->Release();
    if (std::exchange(THREAD_APARTMENT, Apartment::Unknown) == Apartment::BegunHere) {
        CoUninitialize();
    }
}

}  // namespace velka::uiaprobe
