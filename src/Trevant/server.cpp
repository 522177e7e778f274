// What the path effects' in-process server serves: the effect classes and
// their settings pages. The host never links this library: it creates the
// effects by CLSID through the registry. A build without windows serves the
// effects alone.

#include "Trevant/module.h"
#if TESSEL_PLUGIN_PAGES
#include "Trevant/pages/page_classes.h"
#endif
#include "Quorvel/module_bitmaps.h"
#include "platform/com/inproc_server_entry.h"

HRESULT inproc_server::GetClassObject(ModuleCount* module, REFCLSID clsid, REFIID riid, void** object) {
#if TESSEL_PLUGIN_PAGES
    // The effects speak the user's language; the settings pages answer what
    // the effect classes do not.
    const HRESULT hr = GetPathEffectClassObject(module, clsid, riid, object, &TranslatePathText);
    if (hr == S_OK) return hr;
    return GetPathPageClassObject(module, clsid, riid, object);
#else
    return GetPathEffectClassObject(module, clsid, riid, object);
#endif
}

HRESULT inproc_server::Register(const std::string& modulePath, bool registering) {
    const HRESULT hr = RegisterPathEffects(modulePath, registering);
#if TESSEL_PLUGIN_PAGES
    // The self-registration failure of the page classes.
    constexpr HRESULT kSelfRegClassError = static_cast<HRESULT>(0x80040201);
    if (FAILED(hr)) return hr;
    return FAILED(RegisterPathPages(modulePath, registering)) ? kSelfRegClassError : S_OK;
#else
    return hr;
#endif
}

// The effects' icons, which the host asks for by bitmap id.
extern "C" __attribute__((visibility("default"))) int QuorvelGetBitmap(std::int32_t id, QuorvelBitmap* out) {
    return GetPathEffectBitmap(id, out);
}
