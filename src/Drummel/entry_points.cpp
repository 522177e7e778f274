// The four entry points of the navigation wizard's in-process server. The
// host never links this library: it creates the wizard by CLSID through
// the registry.

#include "Drummel/library_object.h"
#include "Drummel/module.h"
#include "Drummel/pages/run_wizard.h"
#include "platform/com/inproc_server.h"
#include "platform/com/runtime.h"

namespace {

// Every live wizard and every lock on its class factory holds one count.
ModuleCount g_module;

void Anchor() {}

std::string ModulePath() { return GetModulePath(reinterpret_cast<const void*>(&Anchor)); }

// Library start installs the wizard's windows; unloading gives back the
// cached button objects.
struct LibraryLifetime {
    LibraryLifetime() { drummel::InstallWizardWindows(); }
    ~LibraryLifetime() { drummel::ClearLibraryObjectCache(); }
} g_lifetime;

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() { return g_module.CanUnloadNow(); }

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid,
                                                                             void** object) {
    return drummel::GetNavigationClassObject(&g_module, clsid, riid, object);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
    const std::string path = ModulePath();
    if (path.empty()) return E_UNEXPECTED;
    return drummel::RegisterNavigationWizard(path, true);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
    const std::string path = ModulePath();
    if (path.empty()) return E_UNEXPECTED;
    return drummel::RegisterNavigationWizard(path, false);
}
