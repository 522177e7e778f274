// tessel-register: registers or unregisters in-process server libraries by
// calling their DllRegisterServer or DllUnregisterServer.
//
//   tessel-register [-u] [--registry FILE] LIBRARY...
//
// The registry file defaults to the user's (platform/registry/registry.h).
// Exit status 0 when every library succeeded, 1 otherwise, 2 for bad usage.

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/com/inproc_server.h"
#include "platform/com/runtime.h"
#include "platform/registry/registry.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: tessel-register [-u] [--registry FILE] LIBRARY...\n");
    return 2;
}

// Loads one library and calls its registration entry point, and returns true only when that call
// succeeds. A missing file, a load error or an absent entry point each print a message and give
// false, so the caller can go on with the next library.
bool Run(const std::string& library, bool unregister) {
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    std::error_code ec;
    // dlopen searches the library paths for a name without a slash. The absolute path makes it
    // load the very file that was checked here, so plain libfoo.so means the one in the working
    // directory.
    std::filesystem::path full = std::filesystem::absolute(library, ec);
    if (ec || !std::filesystem::is_regular_file(full, ec)) {
        std::fprintf(stderr, "%s: no such library\n", library.c_str());
        return false;
    }
    void* handle = dlopen(full.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "%s: cannot load: %s\n", library.c_str(), dlerror());
        return false;
    }
    auto function = reinterpret_cast<DllRegisterServerFunction>(dlsym(handle, entry));
    bool ok = false;
    if (!function) {
        std::fprintf(stderr, "%s: %s not found\n", library.c_str(), entry);
    } else {
        HRESULT hr = function();
        ok = SUCCEEDED(hr);
        if (ok)
            std::printf("%s in %s succeeded.\n", entry, library.c_str());
        else
            std::fprintf(stderr, "%s in %s failed: 0x%08X\n", entry, library.c_str(), static_cast<unsigned>(hr));
    }
    // A server with live objects stays loaded until the process ends.
    auto canUnload = reinterpret_cast<DllCanUnloadNowFunction>(dlsym(handle, "DllCanUnloadNow"));
    if (!canUnload || canUnload() == S_OK) dlclose(handle);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    bool unregister = false;
    std::vector<std::string> libraries;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-u" || arg == "--unregister") {
            // Applies to all the libraries, wherever it stands on the command line, since none is
            // run until the arguments are read; --registry works the same way.
            unregister = true;
        } else if (arg == "--registry") {
            if (++i >= argc) return Usage();
            SetRegistryFile(std::filesystem::absolute(argv[i]));
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage();
        } else {
            libraries.push_back(arg);
        }
    }
    if (libraries.empty()) return Usage();
    CoInitialize(nullptr);
    bool ok = true;
    // Run stands before && so that a failed library does not keep the later ones from being tried:
    // with results true, false, true all three run and ok ends false.
    for (const std::string& library : libraries) ok = Run(library, unregister) && ok;
    CoUninitialize();
    return ok ? 0 : 1;
}
