// The module as the host meets it: registered by the register tool into a
// registry of the test's own, loaded through the registry, unloaded when
// its objects are gone.

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "Quorvel/Quorvel.h"
#include "support/temp_registry.h"
#include "TesselCom/support.h"
#include "Trevant/path_effects.h"
#include "platform/com/category_instance.h"
#include "platform/com/inproc_server.h"
#include "platform/registry/categories.h"
#include "platform/registry/registry.h"

namespace {

// The register tool runs as a process of its own and writes the module's keys into a temporary
// registry file, which the tests then read back and use. One test compares the keys themselves,
// one creates effects through the COM runtime and counts loaded libraries, and one opens the
// library directly and calls its exported functions. Registration comes first in SetUp, since both
// the key checks and the creation by class id depend on it. Loading and unloading are judged by
// live references, so the point where each pointer is released is part of what is tested.
class TrevantModule : public TesselComTest {
protected:
    void SetUp() override {
        // A failed assertion here returns before the base SetUp, and GoogleTest then skips the
        // test body but still runs TearDown.
        ASSERT_EQ(RunTool(false), 0);
        TesselComTest::SetUp();
    }
    void TearDown() override {
        // Libraries whose last object went away during the test are dropped here, before the base
        // class tears down its part.
        CoFreeUnusedLibraries();
        TesselComTest::TearDown();
    }
    int RunTool(bool unregister) {
        // The quotes keep a registry or module path with spaces as one shell argument. Only
        // standard output is discarded, so messages on standard error still reach the test log.
        const std::string command = std::string(TESSEL_REGISTER_TOOL) + (unregister ? " -u" : "") + " --registry '" +
                                    registry_.File().string() + "' '" + TREVANT_MODULE + "' > /dev/null";
        // On POSIX this is a wait status, not the plain exit code: an exit code of 1 usually
        // arrives as 256. Callers therefore compare with 0 only.
        return std::system(command.c_str());
    }
    // Returns the raw file, so a comparison also notices reordered or duplicated entries. A file
    // that cannot be opened gives an empty string.
    std::string RegistryText() const {
        std::ifstream in(registry_.File());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static std::string ClassKey(const CLSID& clsid) { return "CLSID\\" + GuidToString(clsid); }

    // GoogleTest builds a new fixture for each test, so no test sees keys left by another. As a
    // member it outlives both the test body and TearDown.
    TempRegistry registry_;
};

TEST_F(TrevantModule, RegistersItsFourEffectsWithTheirKinds) {
    struct Entry {
        const char* name;
        std::uint32_t kind;
    };
    const Entry entries[] = {{"AniPath", 4}, {"PenPath", 4}, {"OvalPath", 3}, {"LinePath", 4}};
    for (const Entry& entry : entries) {
        // The class id comes from the module's own table, while the names and kinds are written
        // out here, so a change in the table alone is noticed.
        const PathEffectInfo* info = FindPathEffect(entry.name);
        ASSERT_NE(info, nullptr);
        const std::string name = entry.name;
        const std::string key = ClassKey(info->clsid);
        const std::string entryKey = CategoryEntryKeyPath(TSL_EffectCategory, info->clsid);
        EXPECT_EQ(RegistryGetDword(RegistryRoot::ClassesRoot, entryKey, ""), entry.kind)
            << name;
        EXPECT_EQ(RegistryGetString(RegistryRoot::ClassesRoot, key, ""), name + " Class");
        // For OvalPath the versioned name is "Trevant.OvalPath.1". The CurVer key under
        // "Trevant.OvalPath" has to lead back to that same name.
        EXPECT_EQ(RegistryGetString(RegistryRoot::ClassesRoot, key + "\\ProgID", ""), "Trevant." + name + ".1");
        EXPECT_EQ(RegistryGetString(RegistryRoot::ClassesRoot, key + "\\VersionIndependentProgID", ""),
                  "Trevant." + name);
        EXPECT_EQ(RegistryGetString(RegistryRoot::ClassesRoot, key + "\\InprocServer32", ""), TREVANT_MODULE);
        EXPECT_EQ(RegistryGetString(RegistryRoot::ClassesRoot, key + "\\InprocServer32", "ThreadingModel"),
                  "Apartment");
        EXPECT_EQ(RegistryGetString(RegistryRoot::ClassesRoot, key + "\\TypeLib", ""),
                  GuidToString(kTrevantTypeLibrary));
        EXPECT_TRUE(RegistryKeyExists(RegistryRoot::ClassesRoot, key + "\\Programmable"));
        EXPECT_EQ(RegistryGetString(RegistryRoot::ClassesRoot, "Trevant." + name + "\\CurVer", ""),
                  "Trevant." + name + ".1");
        CLSID clsid{};
        // Closes the circle through the runtime: the name without a version must resolve to the
        // class id the keys were looked up with.
        ASSERT_EQ(CLSIDFromProgID("Trevant." + name, &clsid), S_OK);
        EXPECT_EQ(clsid, info->clsid);
    }
    // The application id is stored in both directions: its GUID key holds the name, and the key of
    // the DLL name holds the GUID.
    EXPECT_EQ(RegistryGetString(RegistryRoot::ClassesRoot, "AppID\\" + GuidToString(kTrevantAppId), ""), "Trevant");
    EXPECT_EQ(RegistryGetString(RegistryRoot::ClassesRoot, "AppID\\Trevant.DLL", "AppID"), GuidToString(kTrevantAppId));
    // The loop looks only at expected classes; the exact count also catches an additional entry in
    // the category.
    EXPECT_EQ(EnumCategoryClasses(TSL_EffectCategory).size(), 4u);
    // Move is in the type library only.
    EXPECT_FALSE(RegistryKeyExists(RegistryRoot::ClassesRoot, ClassKey(kMoveClass)));
    EXPECT_FALSE(RegistryKeyExists(RegistryRoot::ClassesRoot, CategoryEntryKeyPath(TSL_EffectCategory, kMoveClass)));

    // Both settings pages, with their captions and ProgIDs; a build
    // without windows serves the effects alone.
    if (TESSEL_PLUGIN_PAGES) {
        // Each tuple deduces its text members as const char*, so captions of different lengths
        // still give one element type for the list.
        for (const auto& [clsid, progId, caption] :
             {std::tuple{kPagePathEffect, "Trevant.PagePathEffect", "Path"},
              std::tuple{kPageOvalPath, "Trevant.PageOvalPath", "Oval"}}) {
            EXPECT_EQ(RegistryGetString(RegistryRoot::ClassesRoot, ClassKey(clsid), ""), caption);
            EXPECT_EQ(RegistryGetString(RegistryRoot::ClassesRoot, ClassKey(clsid) + "\\ProgID", ""), progId);
            EXPECT_EQ(RegistryGetString(RegistryRoot::ClassesRoot, ClassKey(clsid) + "\\InprocServer32", ""),
                      TREVANT_MODULE);
            CLSID found{};
            ASSERT_EQ(CLSIDFromProgID(progId, &found), S_OK);
            EXPECT_EQ(found, clsid);
        }
    } else {
        EXPECT_FALSE(RegistryKeyExists(RegistryRoot::ClassesRoot, ClassKey(kPagePathEffect)));
    }

    // Registering again leaves the same keys.
    const std::string before = RegistryText();
    // The whole file is compared with its earlier text, so a second run may neither add nor move
    // anything.
    ASSERT_EQ(RunTool(false), 0);
    EXPECT_EQ(RegistryText(), before);

    // Unregistering takes the classes and ProgIDs, not the shared keys.
    ASSERT_EQ(RunTool(true), 0);
    for (const auto& info : kPathEffects) {
        EXPECT_FALSE(RegistryKeyExists(RegistryRoot::ClassesRoot, ClassKey(info.clsid))) << info.name;
        EXPECT_FALSE(
            RegistryKeyExists(RegistryRoot::ClassesRoot, CategoryEntryKeyPath(TSL_EffectCategory, info.clsid)));
        EXPECT_FALSE(RegistryKeyExists(RegistryRoot::ClassesRoot, "Trevant." + std::string(info.name)));
    }
    for (const CLSID& page : {kPagePathEffect, kPageOvalPath})
        EXPECT_FALSE(RegistryKeyExists(RegistryRoot::ClassesRoot, ClassKey(page)));
    EXPECT_FALSE(RegistryKeyExists(RegistryRoot::ClassesRoot, "Trevant.PagePathEffect"));
    EXPECT_TRUE(RegistryKeyExists(RegistryRoot::ClassesRoot, CategoryKeyPath(TSL_EffectCategory)));
    EXPECT_TRUE(RegistryKeyExists(RegistryRoot::ClassesRoot, "AppID"));
}

TEST_F(TrevantModule, LoadsThroughTheCategoryAndUnloadsWhenItsObjectsAreGone) {
    for (const auto& info : kPathEffects) {
        // Both pointers live for one turn of the loop, so no effect made here still holds the
        // library when the counts below are taken.
        ComPtr<ITSL_EffectGenerator> effect;
        ASSERT_EQ(CreateInstanceInCategory(TSL_EffectCategory, info.clsid, ITSL_EffectGenerator::iid,
                                           effect.ReceiveVoid()),
                  S_OK)
            << info.name;
        ComPtr<ITSL_EffectInfo> described;
        ASSERT_EQ(effect.As(&described), S_OK);
        // The caller owns the returned string. Text only reads it, so it is freed afterwards.
        BSTR path = nullptr;
        ASSERT_EQ(described->GetModulePath(&path), S_OK);
        EXPECT_EQ(Text(path), TREVANT_MODULE);
        SysFreeString(path);
    }
    ComPtr<ITSL_EffectGenerator> kept;
    ASSERT_EQ(CoCreateInstance(kPathEffects[2].clsid, nullptr, CLSCTX_ALL, ITSL_EffectGenerator::iid,
                               kept.ReceiveVoid()),
              S_OK);
    // One object is still held, so this call must leave the library loaded. The count of 1 also
    // shows that five creations share a single load.
    CoFreeUnusedLibraries();
    EXPECT_EQ(CoLoadedLibraryCount(), 1u);
    // The last reference has to go before the next call, which otherwise would find the library in
    // use as above.
    kept.Reset();
    CoFreeUnusedLibraries();
    EXPECT_EQ(CoLoadedLibraryCount(), 0u);
    ComPtr<IUnknown> move;
    EXPECT_TRUE(FAILED(CoCreateInstance(kMoveClass, nullptr, CLSCTX_ALL, IID_IUnknown, move.ReceiveVoid())));
}

// The library's own entry points, as the runtime finds them.
TEST_F(TrevantModule, EntryPointsServeTheEffectsAndFollowTheLiveObjects) {
    // RTLD_NOW resolves function symbols at once, so an unresolved one fails here with a message
    // and not at a later call. RTLD_LOCAL keeps the library's symbols from resolving those of
    // libraries loaded later.
    void* library = dlopen(TREVANT_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto getClassObject = reinterpret_cast<DllGetClassObjectFunction>(dlsym(library, "DllGetClassObject"));
    auto canUnloadNow = reinterpret_cast<DllCanUnloadNowFunction>(dlsym(library, "DllCanUnloadNow"));
    ASSERT_TRUE(getClassObject && canUnloadNow);
    // Baseline: with the library just opened and nothing handed out, it must agree to be unloaded.
    EXPECT_EQ(canUnloadNow(), S_OK);
    void* object = nullptr;
    EXPECT_EQ(getClassObject(kMoveClass, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
    // The settings pages come after the effects (none without windows).
    if (TESSEL_PLUGIN_PAGES) {
        ASSERT_EQ(getClassObject(kPagePathEffect, IID_IClassFactory, &object), S_OK);
        // The raw pointer carries a reference. Without this release the final check for S_OK would
        // fail, because the factory would still count as live.
        static_cast<IUnknown*>(object)->Release();
        object = nullptr;
    } else {
        EXPECT_EQ(getClassObject(kPagePathEffect, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
    }
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(getClassObject(kPathEffects[0].clsid, IID_IClassFactory, factory.ReceiveVoid()), S_OK);
    // A class factory alone is enough to hold the library, before any effect exists.
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    ComPtr<ITSL_EffectGenerator> effect;
    ASSERT_EQ(factory->CreateInstance(nullptr, ITSL_EffectGenerator::iid, effect.ReceiveVoid()), S_OK);
    // With the factory gone, the effect is the only thing left that can make the next answer
    // S_FALSE.
    factory.Reset();
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    effect.Reset();
    EXPECT_EQ(canUnloadNow(), S_OK);
    // Both smart pointers are already empty here. A release after this call could run code that is
    // no longer mapped.
    dlclose(library);
}

}  // namespace
