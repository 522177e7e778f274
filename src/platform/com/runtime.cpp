/*
 * Finds, loads and unloads the servers behind class identifiers, and translates between CLSIDs,
 * ProgIDs and their text forms. A creation goes from CoCreateInstance through CoGetClassObject to
 * GetClassObject, which tries the factories registered in this process, then the remembered server
 * paths, then the registry, and finally asks the loaded library for its factory. One process-wide
 * Runtime holds the factories, paths and libraries under a single lock; only the initialisation
 * count is kept per thread, and it must be above zero before a class object can be obtained.
 */
#include "platform/com/runtime.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <optional>
#include <map>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/com/inproc_server.h"
#include "platform/com/object.h"
#include "platform/registry/registry.h"
#include "platform/text.h"

namespace {

// The model counts only while initCount is above zero; the first initialisation after a full
// uninitialise may choose another.
struct ThreadState {
    int initCount = 0;
    DWORD model = 0;
};
thread_local ThreadState threadState;

// The factory pointer owns one reference, added by CoRegisterClassObject and released by
// CoRevokeClassObject.
struct RegisteredClass {
    CLSID clsid;
    IUnknown* factory;
    DWORD cookie;
};

// getClassObject is set in every stored entry; canUnloadNow may be null, and such a library stays
// loaded.
struct LoadedLibrary {
    void* handle = nullptr;
    DllGetClassObjectFunction getClassObject = nullptr;
    DllCanUnloadNowFunction canUnloadNow = nullptr;
};

// A class's in-process server as the registry names it.
struct ServerPath {
    CLSID clsid;
    std::string path;
};

// The mutex guards all the other fields.
struct Runtime {
    // Recursive: a server's DllGetClassObject may create other classes.
    std::recursive_mutex mutex;
    std::vector<RegisteredClass> registered;
    // Starts at 1, so a cookie of 0 is not handed out unless the counter wraps.
    DWORD nextCookie = 1;
    // Map nodes do not move, so a LoadedLibrary pointer stays valid when a nested creation inserts
    // another library.
    std::map<std::string, LoadedLibrary> libraries;
    // The servers of the classes looked up so far, read from the registry
    // once per class while its contents stay as they were (generation is
    // RegistryGeneration's then): a document creates the same few classes
    // thousands of times.
    std::vector<ServerPath> serverPaths;
    std::uint64_t serverPathsGeneration = 0;
};

Runtime& TheRuntime() {
    static Runtime* runtime = new Runtime;  // lives until exit; servers may still be loaded then
    return *runtime;
}

std::string ClassKey(REFCLSID clsid) { return "CLSID\\" + GuidToString(clsid); }

// The path in InprocServer32, without surrounding quotes: from memory when
// the class was looked up since the registry last changed, from the
// registry otherwise.
// The server path of a class looked up since the registry last changed;
// null otherwise. The caller holds the runtime's lock.
const std::string* KnownServerPath(const Runtime& rt, REFCLSID clsid) {
    // One generation number covers the whole list, so any registry change makes every remembered
    // path unusable at once. A pointer returned below leads into serverPaths and holds only until
    // that vector changes.
    if (rt.serverPathsGeneration != RegistryGeneration()) return nullptr;
    for (const ServerPath& known : rt.serverPaths)
        if (known.clsid == clsid) return &known.path;
    return nullptr;
}

std::optional<std::string> InprocServerPath(REFCLSID clsid) {
    // The lock is dropped during the registry read, so two threads may both miss and both append
    // the same class; the lookup then uses the first match.
    Runtime& rt = TheRuntime();
    {
        std::lock_guard lock(rt.mutex);
        if (const std::string* known = KnownServerPath(rt, clsid)) return *known;
    }
    std::optional<std::string> path;
    std::uint64_t generation = 0;
    const std::string key = ClassKey(clsid) + "\\InprocServer32";
    RegistryRead([&](const RegistryTree& tree) {
        // Taken in the same callback as the path. Read later, it could attach a newer generation
        // to an older path, which would then be served as current.
        generation = RegistryGeneration();
        if (const RegistryKey* k = tree.Find(RegistryRoot::ClassesRoot, key))
            if (const RegistryValue* v = k->FindValue(""); v && std::holds_alternative<std::string>(v->data))
                path = std::get<std::string>(v->data);
    });
    // A missing server is not remembered, so a later lookup asks the registry again.
    if (!path) return std::nullopt;
    std::string p = *path;
    // The length test keeps a lone quote from counting as both the opening and the closing one.
    if (p.size() >= 2 && p.front() == '"' && p.back() == '"') p = p.substr(1, p.size() - 2);
    std::lock_guard lock(rt.mutex);
    if (rt.serverPathsGeneration != generation) {
        rt.serverPaths.clear();
        rt.serverPathsGeneration = generation;
    }
    rt.serverPaths.push_back({clsid, p});
    return p;
}

// The caller holds the runtime's lock, both for the map and for as long as it uses the returned
// entry. Failed loads are not remembered and are tried again next time.
HRESULT LoadLibrary(const std::string& path, LoadedLibrary** library) {
    Runtime& rt = TheRuntime();
    auto it = rt.libraries.find(path);
    if (it != rt.libraries.end()) {
        *library = &it->second;
        return S_OK;
    }
    // Only full paths: a bare name would go through the loader's search path.
    if (path.empty() || path.front() != '/') return CO_E_DLLNOTFOUND;
    // RTLD_NOW reports unresolved functions here instead of at a later call. RTLD_LOCAL keeps each
    // server's symbols out of the global scope, which matters because all servers export the same
    // names.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return CO_E_DLLNOTFOUND;
    LoadedLibrary lib;
    lib.handle = handle;
    lib.getClassObject = reinterpret_cast<DllGetClassObjectFunction>(dlsym(handle, "DllGetClassObject"));
    lib.canUnloadNow = reinterpret_cast<DllCanUnloadNowFunction>(dlsym(handle, "DllCanUnloadNow"));
    if (!lib.getClassObject) {
        dlclose(handle);
        return CO_E_ERRORINDLL;
    }
    *library = &rt.libraries.emplace(path, lib).first->second;
    return S_OK;
}

// Declared early because the public wrappers stand before the bodies.
HRESULT GetClassObject(REFCLSID clsid, DWORD context, REFIID riid, void** object);
HRESULT ClsidFromProgId(std::string_view progId, CLSID* clsid);

// Copies the text with a terminator into a block the receiver frees with CoTaskMemFree; three
// units take 8 bytes. Null means the allocation failed.
OLECHAR* TaskString(std::u16string_view text) {
    auto* out = static_cast<OLECHAR*>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
    if (!out) return nullptr;
    std::memcpy(out, text.data(), text.size() * sizeof(OLECHAR));
    out[text.size()] = 0;
    return out;
}

// Borrows the caller's buffer, which must be terminated and outlive the view. Null gives an empty
// view.
std::u16string_view View(LPCOLESTR text) {
    if (!text) return {};
    std::size_t n = 0;
    while (text[n]) ++n;
    return {text, n};
}

}  // namespace

HRESULT CoInitializeEx(void*, DWORD model) {
    ThreadState& t = threadState;
    // A repeated call in the same model adds to the count although it answers S_FALSE, so it needs
    // its own CoUninitialize. A refused change of model adds nothing.
    if (t.initCount > 0) {
        if (t.model != model) return RPC_E_CHANGED_MODE;
        ++t.initCount;
        return S_FALSE;
    }
    t.initCount = 1;
    t.model = model;
    return S_OK;
}

HRESULT CoInitialize(void* reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize() {
    // Surplus calls are ignored; a negative count would spoil the next initialisation.
    if (threadState.initCount > 0) --threadState.initCount;
}

bool IsComInitialized() { return threadState.initCount > 0; }

// malloc may answer a request for zero bytes with null, which callers would take for lack of
// memory, so one byte is requested instead.
void* CoTaskMemAlloc(std::size_t bytes) { return std::malloc(bytes ? bytes : 1); }
void* CoTaskMemRealloc(void* block, std::size_t bytes) { return std::realloc(block, bytes ? bytes : 1); }
void CoTaskMemFree(void* block) { std::free(block); }

// The lookup builds strings and grows containers, which can throw; the guard turns that into a
// result code.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void*, REFIID riid, void** object) {
    return ComGuard([&] { return GetClassObject(clsid, context, riid, object); });
}

namespace {

HRESULT GetClassObject(REFCLSID clsid, DWORD context, REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!IsComInitialized()) return CO_E_NOTINITIALIZED;
    Runtime& rt = TheRuntime();
    ComPtr<IUnknown> registered;
    {
        std::lock_guard lock(rt.mutex);
        for (const RegisteredClass& c : rt.registered)
            if (c.clsid == clsid) {
                registered = ComPtr<IUnknown>(c.factory);
                break;
            }
    }
    // Runs after the lock is released, so a registered factory's code does not hold up other
    // threads. A registered factory is used whatever the context asks for.
    if (registered) return registered->QueryInterface(riid, object);
    // Example: CLSCTX_LOCAL_SERVER alone is 0x4, shares no bit with 0x1 and ends here.
    if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
    // The lock is held through the call so that the library cannot be
    // unloaded under it.
    const auto fromServer = [&](const std::string& path) {
        LoadedLibrary* library = nullptr;
        HRESULT hr = LoadLibrary(path, &library);
        if (FAILED(hr)) return hr;
        return library->getClassObject(clsid, riid, object);
    };
    {
        // A class looked up since the registry last changed: its server
        // straight from memory, without copying its path.
        std::lock_guard lock(rt.mutex);
        if (const std::string* known = KnownServerPath(rt, clsid)) return fromServer(*known);
    }
    auto path = InprocServerPath(clsid);
    if (!path) return REGDB_E_CLASSNOTREG;
    // Taken again because InprocServerPath has released it and LoadLibrary needs it.
    std::lock_guard lock(rt.mutex);
    return fromServer(*path);
}

}  // namespace

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    ComPtr<IClassFactory> factory;
    HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, factory.ReceiveVoid());
    if (FAILED(hr)) return hr;
    // Covers a class object that reports success without handing over a pointer.
    if (!factory) return E_UNEXPECTED;
    return factory->CreateInstance(outer, riid, object);
}

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD, DWORD, DWORD* cookie) {
    // Context and flags are ignored. The same CLSID may be registered twice; the earlier entry
    // answers until it is revoked.
    if (!factory || !cookie) return E_INVALIDARG;
    Runtime& rt = TheRuntime();
    std::lock_guard lock(rt.mutex);
    // The entry is stored before the reference is added, so a failed allocation leaves neither a
    // stray reference nor a used cookie.
    try {
        rt.registered.push_back({clsid, factory, rt.nextCookie});
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    factory->AddRef();
    *cookie = rt.nextCookie++;
    return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie) {
    Runtime& rt = TheRuntime();
    IUnknown* factory = nullptr;
    {
        std::lock_guard lock(rt.mutex);
        for (auto it = rt.registered.begin(); it != rt.registered.end(); ++it)
            if (it->cookie == cookie) {
                factory = it->factory;
                rt.registered.erase(it);
                break;
            }
    }
    if (!factory) return CO_E_OBJNOTREG;
    // Released outside the lock, since this may be the last reference and run the factory's
    // destructor.
    factory->Release();
    return S_OK;
}

void CoFreeUnusedLibraries() {
    Runtime& rt = TheRuntime();
    std::lock_guard lock(rt.mutex);
    for (auto it = rt.libraries.begin(); it != rt.libraries.end();) {
        LoadedLibrary& lib = it->second;
        // Question and dlclose happen under one lock, so no class object can be fetched through
        // the runtime in between.
        if (lib.canUnloadNow && lib.canUnloadNow() == S_OK) {
            dlclose(lib.handle);
            it = rt.libraries.erase(it);
        } else {
            ++it;
        }
    }
}

std::size_t CoLoadedLibraryCount() {
    Runtime& rt = TheRuntime();
    std::lock_guard lock(rt.mutex);
    return rt.libraries.size();
}

HRESULT CLSIDFromProgID(std::string_view progId, CLSID* clsid) {
    return ComGuard([&] { return ClsidFromProgId(progId, clsid); });
}

namespace {

HRESULT ClsidFromProgId(std::string_view progId, CLSID* clsid) {
    if (!clsid) return E_INVALIDARG;
    *clsid = GUID_NULL;
    std::string key(progId);
    // A backslash would let the ProgID reach into a deeper registry key.
    if (key.empty() || key.find('\\') != std::string::npos) return CO_E_CLASSSTRING;
    auto text = RegistryGetString(RegistryRoot::ClassesRoot, key + "\\CLSID", "");
    if (!text) {
        // A version-independent ProgID names its current version.
        auto current = RegistryGetString(RegistryRoot::ClassesRoot, key + "\\CurVer", "");
        // Follows one step only, and not to itself or to a nested key. Example: if "A.B" has
        // CurVer "A.B.2", the CLSID is read from "A.B.2\CLSID".
        if (current && !current->empty() && current->find('\\') == std::string::npos &&
            CompareRegistryNames(*current, key) != 0)
            text = RegistryGetString(RegistryRoot::ClassesRoot, *current + "\\CLSID", "");
    }
    if (!text) return CO_E_CLASSSTRING;
    auto parsed = GuidFromString(*text);
    if (!parsed) return REGDB_E_INVALIDVALUE;
    *clsid = *parsed;
    return S_OK;
}

}  // namespace

HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid) {
    if (!progId) return E_INVALIDARG;
    return CLSIDFromProgID(Utf16ToUtf8(View(progId)), clsid);
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId) {
    if (!progId) return E_INVALIDARG;
    *progId = nullptr;
    auto text = RegistryGetString(RegistryRoot::ClassesRoot, ClassKey(clsid) + "\\ProgID", "");
    if (!text) return REGDB_E_CLASSNOTREG;
    *progId = TaskString(Utf8ToUtf16(*text));
    return *progId ? S_OK : E_OUTOFMEMORY;
}

HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid) {
    if (!clsid) return E_INVALIDARG;
    *clsid = GUID_NULL;
    // Null text is accepted and yields GUID_NULL, whereas empty text goes on to the parser.
    if (!text) return S_OK;
    std::u16string_view v = View(text);
    std::string ascii;
    for (char16_t c : v) {
        // Checked before narrowing, because a cast would turn U+0141 into 0x41, the letter A.
        if (c > 0x7F) return CO_E_CLASSSTRING;
        ascii += static_cast<char>(c);
    }
    auto g = GuidFromString(ascii);
    if (!g) return CO_E_CLASSSTRING;
    *clsid = *g;
    return S_OK;
}

HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text) {
    if (!text) return E_INVALIDARG;
    std::string s = GuidToString(clsid);
    *text = TaskString(std::u16string(s.begin(), s.end()));
    return *text ? S_OK : E_OUTOFMEMORY;
}

int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int size) {
    // The size counts 16-bit units, not bytes: 32 digits, 4 hyphens, 2 braces and the terminator
    // make 39.
    if (!buffer || size < 39) return 0;
    std::string s = GuidToString(guid);
    for (std::size_t i = 0; i < s.size(); ++i) buffer[i] = static_cast<OLECHAR>(s[i]);
    buffer[s.size()] = 0;
    return 39;
}

// Asks the loader which file contains the address and resolves it to a canonical path. If that
// fails the loader's own name is returned, and an unknown address gives an empty string.
std::string GetModulePath(const void* address) {
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname) return {};
    std::error_code ec;
    auto full = std::filesystem::weakly_canonical(info.dli_fname, ec);
    return ec ? std::string(info.dli_fname) : full.string();
}
