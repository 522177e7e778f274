// TesselComServer: the module the registry names as the in-process server
// of the object model's classes. It holds no classes of its own; loading it
// loads the object-model library, whose one instance in the process serves
// every object.

#include "TesselCom/tesselcom.h"
#include "platform/com/inproc_server.h"
#include "platform/com/runtime.h"

namespace {
void Anchor() {}
}  // namespace

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    return TesselComGetClassObject(clsid, riid, object);
}

extern "C" HRESULT DllCanUnloadNow() { return TesselComCanUnloadNow(); }

extern "C" HRESULT DllRegisterServer() {
    std::string path = GetModulePath(reinterpret_cast<const void*>(&Anchor));
    return path.empty() ? E_UNEXPECTED : TesselComRegisterServer(path.c_str(), TRUE);
}

extern "C" HRESULT DllUnregisterServer() {
    std::string path = GetModulePath(reinterpret_cast<const void*>(&Anchor));
    return path.empty() ? E_UNEXPECTED : TesselComRegisterServer(path.c_str(), FALSE);
}
