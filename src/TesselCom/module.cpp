// Class objects of the library, its registration in the registry (for the
// server module) and in this process.

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "TesselCom/classes.h"
#include "platform/com/runtime.h"
#include "platform/registry/script.h"

namespace tesselcom {

ModuleCount g_module;

namespace {

class Factory : public ComObject<IClassFactory> {
public:
    // Class objects do not keep the library loaded; LockServer does.
    explicit Factory(HRESULT (*create)(REFIID, void**)) : ComObject(nullptr), create_(create) {}
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        return create_(riid, object);
    }
    HRESULT LockServer(BOOL lock) override {
        if (lock) g_module.Lock();
        else g_module.Unlock();
        return S_OK;
    }

private:
    HRESULT (*create_)(REFIID, void**);
};

// One class object per class, made on the first request and kept for the
// life of the process: a document asks for the same class object once per
// object it reads. They hold no count on the library (see Factory), so
// keeping them does not keep the library loaded; the table is never freed
// because callers may still hold a class object while the process ends.
Factory* const* ClassObjects() {
    static Factory* const* table = [] {
        const std::vector<ClassEntry>& classes = Classes();
        auto* made = new Factory*[classes.size()];
        // Each starts with the one reference the table keeps.
        for (std::size_t i = 0; i < classes.size(); ++i) made[i] = new Factory(classes[i].create);
        return made;
    }();
    return table;
}

HRESULT GetFactory(REFCLSID clsid, REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    return ComGuard([&] {
        const std::vector<ClassEntry>& classes = Classes();
        for (std::size_t i = 0; i < classes.size(); ++i)
            if (classes[i].clsid == clsid) return ClassObjects()[i]->QueryInterface(riid, object);
        return CLASS_E_CLASSNOTAVAILABLE;
    });
}

std::string RegistrationScript() {
    std::string script = "HKCR\n{\n\tNoRemove CLSID\n\t{\n";
    for (const ClassEntry& e : Classes()) {
        script += "\t\tForceRemove " + GuidToString(e.clsid) + " = s '" + e.name + " Class'\n";
        script += "\t\t{\n\t\t\tInprocServer32 = s '%MODULE%'\n\t\t\t{\n";
        script += "\t\t\t\tval ThreadingModel = s 'Both'\n\t\t\t}\n\t\t}\n";
    }
    // The album template's class names this module: the page-flip album
    // export reads its template from the "Flip" folder beside it.
    script += "\t\tForceRemove {E27F8F7D-1B39-4778-B9AE-892EF1289EE1} = s 'Album Template'\n";
    script += "\t\t{\n\t\t\tInprocServer32 = s '%MODULE%'\n\t\t}\n";
    script += "\t}\n}\n";
    return script;
}

HRESULT RunScript(const std::string& path, bool registering) {
    return ComGuard([&] { return RunRegistryScript(RegistrationScript(), {{"MODULE", path}}, registering); });
}

// The library's registrations of its classes in the process's class table
// (RegisterTesselComClasses, RevokeTesselComClasses): process-wide as the
// table is, which the program and every plug-in linking the library share
// and which no object of ours outlives. Counted among the mutable globals
// (scripts/check_layers.py).
std::mutex cookiesMutex;
std::vector<DWORD> cookies;
int registrations = 0;

}  // namespace

}  // namespace tesselcom

using namespace tesselcom;

extern "C" TESSELCOM_API HRESULT TesselComGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    return GetFactory(clsid, riid, object);
}
extern "C" TESSELCOM_API HRESULT TesselComCanUnloadNow() { return g_module.CanUnloadNow(); }
extern "C" TESSELCOM_API HRESULT TesselComRegisterServer(const char* serverPath, BOOL registering) {
    if (!serverPath || !*serverPath) return E_INVALIDARG;
    return RunScript(serverPath, registering != FALSE);
}

extern "C" TESSELCOM_API HRESULT RegisterTesselComClasses() {
    std::lock_guard lock(cookiesMutex);
    if (registrations++ > 0) return S_FALSE;
    for (const ClassEntry& e : Classes()) {
        ComPtr<IUnknown> factory;
        HRESULT hr = GetFactory(e.clsid, IID_IUnknown, factory.ReceiveVoid());
        DWORD cookie = 0;
        if (SUCCEEDED(hr)) hr = CoRegisterClassObject(e.clsid, factory.Get(), CLSCTX_INPROC_SERVER,
                                                      REGCLS_MULTIPLEUSE, &cookie);
        if (FAILED(hr)) {
            for (DWORD c : cookies) CoRevokeClassObject(c);
            cookies.clear();
            registrations = 0;
            return hr;
        }
        cookies.push_back(cookie);
    }
    return S_OK;
}

extern "C" TESSELCOM_API void RevokeTesselComClasses() {
    std::lock_guard lock(cookiesMutex);
    if (registrations == 0 || --registrations > 0) return;
    for (DWORD c : cookies) CoRevokeClassObject(c);
    cookies.clear();
}
