// The four entry points of the effect pack's in-process server. The host
// never links this library: it creates the effects by CLSID through the
// registry.

#include "Velmora1/module.h"
#include "Velmora1/pages.h"
#include "Velmora1/pages/page_classes.h"
#include "platform/com/inproc_server.h"
#include "platform/com/runtime.h"

namespace {

// The self-registration failure of the page classes.
constexpr HRESULT kSelfRegClassError = static_cast<HRESULT>(0x80040201);

// Every live effect object and every lock on a class factory holds one count.
ModuleCount g_module;

void Anchor() {}

std::string ModulePath() { return GetModulePath(reinterpret_cast<const void*>(&Anchor)); }

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() { return g_module.CanUnloadNow(); }

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid,
                                                                             void** object) {
    // The settings pages answer what the effect classes do not.
    const HRESULT hr = GetEffectClassObject(&g_module, clsid, riid, object);
    if (hr == S_OK) return hr;
    return GetPageClassObject(&g_module, clsid, riid, object);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
    const std::string path = ModulePath();
    if (path.empty()) return E_UNEXPECTED;
    HRESULT hr = RegisterEffectClasses(path, true);
    if (FAILED(hr)) return hr;
    return FAILED(RegisterPageClasses(path, true)) ? kSelfRegClassError : S_OK;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
    const std::string path = ModulePath();
    if (path.empty()) return E_UNEXPECTED;
    HRESULT hr = RegisterEffectClasses(path, false);
    if (FAILED(hr)) return hr;
    return FAILED(RegisterPageClasses(path, false)) ? kSelfRegClassError : S_OK;
}
