// What the navigation wizard's in-process server serves: the wizard class.
// The host never links this library: it creates the wizard by CLSID through
// the registry.

#include "Drummel/library_object.h"
#include "Drummel/module.h"
#include "Drummel/pages/run_wizard.h"
#include "platform/com/inproc_server_entry.h"

namespace {

// Library start installs the wizard's windows; unloading gives back the
// cached button objects.
struct LibraryLifetime {
    LibraryLifetime() { drummel::InstallWizardWindows(); }
    ~LibraryLifetime() { drummel::ClearLibraryObjectCache(); }
} g_lifetime;

}  // namespace

HRESULT inproc_server::GetClassObject(ModuleCount* module, REFCLSID clsid, REFIID riid, void** object) {
    return drummel::GetNavigationClassObject(module, clsid, riid, object);
}

HRESULT inproc_server::Register(const std::string& modulePath, bool registering) {
    return drummel::RegisterNavigationWizard(modulePath, registering);
}
