// What the path effects' in-process server serves: the effect classes and
// their settings pages. The host never links this library: it creates the
// effects by CLSID through the registry.

#include "Trevant/module.h"
#include "Trevant/pages/page_classes.h"
#include "platform/com/inproc_server_entry.h"

namespace {

// The self-registration failure of the page classes.
constexpr HRESULT kSelfRegClassError = static_cast<HRESULT>(0x80040201);

}  // namespace

HRESULT inproc_server::GetClassObject(ModuleCount* module, REFCLSID clsid, REFIID riid, void** object) {
    // The settings pages answer what the effect classes do not.
    const HRESULT hr = GetPathEffectClassObject(module, clsid, riid, object);
    if (hr == S_OK) return hr;
    return GetPathPageClassObject(module, clsid, riid, object);
}

HRESULT inproc_server::Register(const std::string& modulePath, bool registering) {
    const HRESULT hr = RegisterPathEffects(modulePath, registering);
    if (FAILED(hr)) return hr;
    return FAILED(RegisterPathPages(modulePath, registering)) ? kSelfRegClassError : S_OK;
}
