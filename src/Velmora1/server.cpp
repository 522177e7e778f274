// What the effect pack's in-process server serves: the effect classes and
// their settings pages. The host never links this library: it creates the
// effects by CLSID through the registry. A build without windows serves the
// effects alone.

#include "Velmora1/module.h"
#include "Velmora1/pages.h"
#if TESSEL_PLUGIN_PAGES
#include "Velmora1/pages/page_classes.h"
#endif
#include "Quorvel/module_bitmaps.h"
#include "platform/com/inproc_server_entry.h"

HRESULT inproc_server::GetClassObject(ModuleCount* module, REFCLSID clsid, REFIID riid, void** object) {
#if TESSEL_PLUGIN_PAGES
    // The effects speak the user's language; the settings pages answer what
    // the effect classes do not.
    const HRESULT hr = GetEffectClassObject(module, clsid, riid, object, &TranslatePackText);
    if (hr == S_OK) return hr;
    return GetPageClassObject(module, clsid, riid, object);
#else
    return GetEffectClassObject(module, clsid, riid, object);
#endif
}

HRESULT inproc_server::Register(const std::string& modulePath, bool registering) {
    const HRESULT hr = RegisterEffectClasses(modulePath, registering);
#if TESSEL_PLUGIN_PAGES
    // The self-registration failure of the page classes.
    constexpr HRESULT kSelfRegClassError = static_cast<HRESULT>(0x80040201);
    if (FAILED(hr)) return hr;
    return FAILED(RegisterPageClasses(modulePath, registering)) ? kSelfRegClassError : S_OK;
#else
    return hr;
#endif
}

// The effects' icons, which the host asks for by bitmap id.
extern "C" __attribute__((visibility("default"))) int QuorvelGetBitmap(std::int32_t id, QuorvelBitmap* out) {
    return GetEffectPackBitmap(id, out);
}
