#include "Tessel/model/commands/command_name.h"

#include <dlfcn.h>

#include <utility>

#include "platform/files.h"

namespace {
// Exported by the command-name library: the string of an identifier, or null.
constexpr const char* kLookupSymbol = "FerruleLoadString";
constexpr int32_t kGeneralNameId = 1;

// The program's own folder comes first, as on systems whose module search
// starts beside the program: the build and install trees put the library
// there, and the dynamic loader alone would not look there.
void* OpenLibrary(const std::string& file)
{
    if (file.find('/') == std::string::npos) {
        const std::string beside = GetAppDirectory() + "/" + file;
        if (void* module = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL))
            return module;
    }
    return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
}
} // namespace

CCommandNameLibrary::CCommandNameLibrary(std::string file) : m_file(std::move(file)) {}

bool CCommandNameLibrary::LoadName(int32_t type, std::string& name)
{
    if (!m_lookup) {
        void* module = OpenLibrary(m_file);
        if (!module)
            return false;
        auto lookup = reinterpret_cast<LookupFunction>(dlsym(module, kLookupSymbol));
        if (!lookup) {
            // Not a command-name library: count it as not loaded.
            dlclose(module);
            return false;
        }
        m_lookup = lookup;
    }
    const char* text = m_lookup(type);
    if (!text)
        text = m_lookup(kGeneralNameId);
    name = text ? text : "";
    return true;
}

bool LoadCommandName(int32_t type, std::string& name)
{
    static CCommandNameLibrary library(kCommandNameLibraryFile);
    return library.LoadName(type, name);
}
