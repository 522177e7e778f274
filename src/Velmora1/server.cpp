// What the effect pack's in-process server serves: the effect classes and
// their settings pages. The host never links this library: it creates the
// effects by CLSID through the registry.

#include "Velmora1/module.h"
#include "Velmora1/pages.h"
#include "Velmora1/pages/page_classes.h"
#include "platform/com/inproc_server_entry.h"

namespace {

// The self-registration failure of the page classes.
constexpr HRESULT kSelfRegClassError = static_cast<HRESULT>(0x80040201);

}  // namespace

HRESULT inproc_server::GetClassObject(ModuleCount* module, REFCLSID clsid, REFIID riid, void** object) {
    // The settings pages answer what the effect classes do not.
    const HRESULT hr = GetEffectClassObject(module, clsid, riid, object);
    if (hr == S_OK) return hr;
    return GetPageClassObject(module, clsid, riid, object);
}

HRESULT inproc_server::Register(const std::string& modulePath, bool registering) {
    const HRESULT hr = RegisterEffectClasses(modulePath, registering);
    if (FAILED(hr)) return hr;
    return FAILED(RegisterPageClasses(modulePath, registering)) ? kSelfRegClassError : S_OK;
}
