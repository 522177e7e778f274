// The four entry points of the path effects' in-process server. The host
// never links this library: it creates the effects by CLSID through the
// registry.

#include "Trevant/module.h"
#include "platform/com/inproc_server.h"
#include "platform/com/runtime.h"

namespace {

// Every live effect object and every lock on a class factory holds one count.
ModuleCount g_module;

void Anchor() {}

std::string ModulePath() { return GetModulePath(reinterpret_cast<const void*>(&Anchor)); }

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() { return g_module.CanUnloadNow(); }

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid,
                                                                             void** object) {
    return GetPathEffectClassObject(&g_module, clsid, riid, object);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
    const std::string path = ModulePath();
    if (path.empty()) return E_UNEXPECTED;
    return RegisterPathEffects(path, true);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
    const std::string path = ModulePath();
    if (path.empty()) return E_UNEXPECTED;
    return RegisterPathEffects(path, false);
}
