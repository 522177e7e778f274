// The four entry points of an in-process server library, compiled into each
// library (an object library): the host never links a server, it loads it
// and finds these by name.

#include "platform/com/inproc_server_entry.h"

#include "platform/com/inproc_server.h"
#include "platform/com/runtime.h"

namespace {

// Every live object of the library and every lock on a class factory holds
// one count.
ModuleCount g_module;

void Anchor() {}

// The library's own file: the one this code is in.
std::string ModulePath() { return GetModulePath(reinterpret_cast<const void*>(&Anchor)); }

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() { return g_module.CanUnloadNow(); }

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid,
                                                                             void** object) {
    return inproc_server::GetClassObject(&g_module, clsid, riid, object);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
    const std::string path = ModulePath();
    if (path.empty()) return E_UNEXPECTED;
    return inproc_server::Register(path, true);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
    const std::string path = ModulePath();
    if (path.empty()) return E_UNEXPECTED;
    return inproc_server::Register(path, false);
}
