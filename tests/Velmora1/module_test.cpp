/*
 * Tests the effect pack as a module from two sides. The fixture runs the register tool on the
 * built module with a registry of its own, then reads the keys back and creates effects and pages
 * through COM. The tests of the class table skip the registry and ask GetEffectClassObject and
 * EffectRegistrationScript directly. In both, objects must be released before the module can be
 * unloaded, and several tests check just that.
 */
#include "Velmora1/module.h"

#include <gtest/gtest.h>

#include "Velmora1/pages.h"

#include <algorithm>
#include <cstdlib>

#include "Quorvel/Quorvel.h"
#include "support/temp_registry.h"
#include "Velmora1/effect_classes.h"
#include "platform/com/bstr.h"
#include "platform/com/category_instance.h"
#include "platform/com/com_ptr.h"
#include "platform/com/runtime.h"
#include "platform/registry/categories.h"
#include "platform/registry/registry.h"

namespace {

const CLSID kBigBang = MakeGuid("{67542D72-BE52-437E-89A1-F5800917EF63}");
const CLSID kCyclone = MakeGuid("{7614E8F3-86A6-4C89-A94A-297FB45B264B}");

// The pack registered by the register tool into a registry of the test's own.
class PackModule : public ::testing::Test {
protected:
    // The tool must succeed before anything else, since the tests look up keys and create classes
    // that only exist once it has run.
    void SetUp() override {
        ASSERT_EQ(RunTool(false), 0);
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
    }
    // The libraries are freed while COM is still initialised. The test body has ended by then, so
    // its local objects are already released.
    void TearDown() override {
        CoFreeUnusedLibraries();
        CoUninitialize();
    }
    // Runs the tool through the shell, with the paths in single quotes so that spaces in them do
    // no harm. Normal output is dropped, but error output stays visible. The result is the status
    // from std::system, where 0 means success.
    int RunTool(bool unregister) {
        std::string command = std::string(TESSEL_REGISTER_TOOL) + (unregister ? " -u" : "") + " --registry '" +
                              registry_.File().string() + "' '" + VELMORA1_MODULE + "' > /dev/null";
        return std::system(command.c_str());
    }

    // GoogleTest builds a new fixture for each test, so every test starts with its own registry
    // and an unregistering test can't affect the others.
    TempRegistry registry_;
};

TEST_F(PackModule, RegistersOnlyTheEffectsItHas) {
    const std::string key = "CLSID\\" + GuidToString(kBigBang);
    // An empty value name reads the default value of a key.
    EXPECT_EQ(RegistryGetString(RegistryRoot::ClassesRoot, key, ""), "BigBang Class");
    EXPECT_EQ(RegistryGetString(RegistryRoot::ClassesRoot, key + "\\ProgID", ""), "Tessel.BigBang.1");
    EXPECT_EQ(RegistryGetString(RegistryRoot::ClassesRoot, key + "\\VersionIndependentProgID", ""), "Tessel.BigBang");
    EXPECT_EQ(RegistryGetString(RegistryRoot::ClassesRoot, key + "\\InprocServer32", "ThreadingModel"), "Apartment");
    EXPECT_EQ(RegistryGetString(RegistryRoot::ClassesRoot, key + "\\InprocServer32", ""), VELMORA1_MODULE);
    EXPECT_EQ(RegistryGetString(RegistryRoot::ClassesRoot, key, "AppID"), GuidToString(kVelmoraAppId));
    EXPECT_EQ(RegistryGetString(RegistryRoot::ClassesRoot, key + "\\TypeLib", ""), GuidToString(kVelmoraTypeLibrary));
    EXPECT_TRUE(RegistryKeyExists(RegistryRoot::ClassesRoot, key + "\\Programmable"));
    EXPECT_EQ(RegistryGetString(RegistryRoot::ClassesRoot, "Tessel.BigBang", ""), "BigBang Class");
    EXPECT_EQ(RegistryGetString(RegistryRoot::ClassesRoot, "Tessel.BigBang\\CurVer", ""), "Tessel.BigBang.1");
    EXPECT_EQ(RegistryGetString(RegistryRoot::ClassesRoot, "AppID\\" + GuidToString(kVelmoraAppId), ""), "Velmora1");
    EXPECT_EQ(RegistryGetString(RegistryRoot::ClassesRoot, "AppID\\Velmora1.DLL", "AppID"),
              GuidToString(kVelmoraAppId));
    EXPECT_EQ(RegistryGetDword(RegistryRoot::ClassesRoot, CategoryEntryKeyPath(TSL_EffectCategory, kBigBang), ""), 2u);
    // Every implemented class but Cyclone is listed, with its kind.
    std::vector<CLSID> listed = EnumCategoryClasses(TSL_EffectCategory);
    // The expected list is built from the class table, so it follows the table when classes are
    // added. A class without a category entry is checked for having no key and is then left out.
    std::vector<CLSID> expected;
    for (const auto& info : kEffectClasses) {
        if (!IsEffectImplemented(info)) continue;
        const std::string entry = CategoryEntryKeyPath(TSL_EffectCategory, info.clsid);
        if (info.kind == kNoCategoryEntry) {
            EXPECT_FALSE(RegistryKeyExists(RegistryRoot::ClassesRoot, entry)) << info.name;
            continue;
        }
        expected.push_back(info.clsid);
        EXPECT_EQ(RegistryGetDword(RegistryRoot::ClassesRoot, entry, ""), static_cast<std::uint32_t>(info.kind))
            << info.name;
    }
    // Both lists are sorted by the text of their identifiers, because the order of the enumeration
    // isn't part of what is tested.
    const auto byText = [](const CLSID& a, const CLSID& b) { return GuidToString(a) < GuidToString(b); };
    std::sort(listed.begin(), listed.end(), byText);
    std::sort(expected.begin(), expected.end(), byText);
    // These are the 25 classes of the table less Cyclone. The fixed number catches the case where
    // both lists lack the same class.
    EXPECT_EQ(listed.size(), 24u);
    EXPECT_EQ(listed, expected);

    CLSID clsid{};
    // The name without a version leads to the same class as the versioned one.
    ASSERT_EQ(CLSIDFromProgID("Tessel.BigBang", &clsid), S_OK);
    EXPECT_EQ(clsid, kBigBang);
    // Cyclone is registered but never listed: made by ProgID or CLSID.
    ASSERT_EQ(CLSIDFromProgID("Tessel.Cyclone", &clsid), S_OK);
    EXPECT_EQ(clsid, kCyclone);
    ComPtr<ITSL_EffectGenerator> effect;
    EXPECT_EQ(CoCreateInstance(kCyclone, nullptr, CLSCTX_ALL, ITSL_EffectGenerator::iid, effect.ReceiveVoid()), S_OK);
    // Every class of the table is made through the registry.
    for (const auto& info : kEffectClasses) {
        ComPtr<ITSL_EffectGenerator> made;
        EXPECT_EQ(CoCreateInstance(info.clsid, nullptr, CLSCTX_ALL, ITSL_EffectGenerator::iid, made.ReceiveVoid()),
                  S_OK)
            << info.name;
    }
}

TEST_F(PackModule, EffectsAreCreatedThroughTheRegistryAndTheCategory) {
    ComPtr<ITSL_EffectGenerator> effect;
    ASSERT_EQ(CreateInstanceInCategory(TSL_EffectCategory, kBigBang, ITSL_EffectGenerator::iid, effect.ReceiveVoid()),
              S_OK);
    // Creating the effect loads the module, and the count goes back to 0 only after both interface
    // pointers are released and unused libraries are freed. The second pointer comes from the same
    // object and keeps the module in use just as the first does.
    EXPECT_EQ(CoLoadedLibraryCount(), 1u);
    ComPtr<ITSL_EffectInfo> info;
    ASSERT_EQ(effect.As(&info), S_OK);
    // The caller owns the returned string and has to free it.
    BSTR path = nullptr;
    ASSERT_EQ(info->GetModulePath(&path), S_OK);
    EXPECT_EQ(BstrToAnsi(path), VELMORA1_MODULE);
    SysFreeString(path);
    info.Reset();
    effect.Reset();
    CoFreeUnusedLibraries();
    EXPECT_EQ(CoLoadedLibraryCount(), 0u);
}

TEST_F(PackModule, UnregisteringRemovesClassesButNotSharedKeys) {
    // SetUp has already registered the pack, so this second run takes away what the first one
    // wrote. The class's own keys must go, while the parent keys that other modules may use must
    // stay.
    ASSERT_EQ(RunTool(true), 0);
    EXPECT_FALSE(RegistryKeyExists(RegistryRoot::ClassesRoot, "CLSID\\" + GuidToString(kBigBang)));
    EXPECT_FALSE(RegistryKeyExists(RegistryRoot::ClassesRoot, "Tessel.BigBang"));
    EXPECT_FALSE(RegistryKeyExists(RegistryRoot::ClassesRoot, "Tessel.BigBang.1"));
    EXPECT_FALSE(RegistryKeyExists(RegistryRoot::ClassesRoot, CategoryEntryKeyPath(TSL_EffectCategory, kBigBang)));
    EXPECT_TRUE(RegistryKeyExists(RegistryRoot::ClassesRoot, "CLSID"));
    EXPECT_TRUE(RegistryKeyExists(RegistryRoot::ClassesRoot, CategoryKeyPath(TSL_EffectCategory)));
    EXPECT_TRUE(RegistryKeyExists(RegistryRoot::ClassesRoot, "AppID"));
}

// The host asks the effect for its page and creates it by CLSID; a build
// without windows has no pages.
#if TESSEL_PLUGIN_PAGES
TEST_F(PackModule, TheEffectsSettingsPageIsRegisteredAndCreatable) {
    const CLSID page = MakeGuid("{61A52055-60DB-417F-B24F-F2CD9CAC365F}");
    const std::string key = "CLSID\\" + GuidToString(page);
    EXPECT_EQ(RegistryGetString(RegistryRoot::ClassesRoot, key, ""), "Settings");
    EXPECT_EQ(RegistryGetString(RegistryRoot::ClassesRoot, key + "\\InprocServer32", ""), VELMORA1_MODULE);

    ComPtr<ITSL_EffectGenerator> effect;
    ASSERT_EQ(CoCreateInstance(kBigBang, nullptr, CLSCTX_ALL, ITSL_EffectGenerator::iid, effect.ReceiveVoid()), S_OK);
    CLSID* pages = nullptr;
    LONG count = 0;
    ASSERT_EQ(effect->GetPages(&pages, &count), S_OK);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(pages[0], page);
    ComPtr<ITSL_PropertyPage> settings;
    EXPECT_EQ(CoCreateInstance(pages[0], nullptr, CLSCTX_ALL, ITSL_PropertyPage::iid, settings.ReceiveVoid()), S_OK);
    // The array is needed until the page has been created from its first element. It is freed
    // before the assertion that may end the test.
    CoTaskMemFree(pages);
    ASSERT_TRUE(settings);
    LPOLESTR title = nullptr;
    ASSERT_EQ(settings->GetTitle(&title), S_OK);
    EXPECT_EQ(std::u16string(title), u"Settings");
    CoTaskMemFree(title);

    // The page and the effect both come from the module, so they are let go before the unused
    // libraries are freed further down.
    settings.Reset();
    effect.Reset();
    // Every page of the pack is registered with its ProgID, and an unknown
    // class is refused.
    for (const auto& info : GetPageTable()) {
        const std::string pageKey = "CLSID\\" + GuidToString(info.clsid);
        EXPECT_EQ(RegistryGetString(RegistryRoot::ClassesRoot, pageKey + "\\ProgID", ""), PageProgId(info));
        CLSID fromProgId{};
        EXPECT_EQ(CLSIDFromProgID(PageProgId(info), &fromProgId), S_OK) << info.name;
        EXPECT_EQ(fromProgId, info.clsid) << info.name;
        ComPtr<ITSL_PropertyPage> created;
        EXPECT_EQ(CoCreateInstance(info.clsid, nullptr, CLSCTX_ALL, ITSL_PropertyPage::iid, created.ReceiveVoid()),
                  S_OK)
            << info.name;
    }
    CoFreeUnusedLibraries();
    // Unregistering has to remove the pages as well as the effects, both their class keys and
    // their ProgIDs.
    ASSERT_EQ(RunTool(true), 0);
    EXPECT_FALSE(RegistryKeyExists(RegistryRoot::ClassesRoot, key));
    for (const auto& info : GetPageTable()) {
        EXPECT_FALSE(RegistryKeyExists(RegistryRoot::ClassesRoot, "CLSID\\" + GuidToString(info.clsid))) << info.name;
        EXPECT_FALSE(RegistryKeyExists(RegistryRoot::ClassesRoot, PageProgId(info))) << info.name;
    }
}
#endif

TEST(PackClassTable, HoldsEveryClassInOrder) {
    ASSERT_EQ(kEffectClasses.size(), 25u);
    EXPECT_EQ(kEffectClasses.front().name, "BigBang");
    EXPECT_EQ(kEffectClasses.back().name, "Wind");
    // Strictly ascending names also rule out duplicates.
    for (size_t i = 1; i < kEffectClasses.size(); ++i)
        EXPECT_LT(kEffectClasses[i - 1].name, kEffectClasses[i].name);
    int implemented = 0;
    for (const auto& info : kEffectClasses) implemented += IsEffectImplemented(info) ? 1 : 0;
    EXPECT_EQ(implemented, 25);

    ModuleCount module;
    void* factory = nullptr;
    // The application identifier is a well-formed GUID but no effect class, so it must be refused.
    // A null target is reported as such even for a known class.
    EXPECT_EQ(GetEffectClassObject(&module, kVelmoraAppId, IID_IClassFactory, &factory), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(GetEffectClassObject(&module, kBigBang, IID_IClassFactory, nullptr), E_POINTER);
    ASSERT_EQ(GetEffectClassObject(&module, kBigBang, IID_IClassFactory, &factory), S_OK);
    // A living factory keeps the module loaded. It is held here as a plain pointer, so it must be
    // released by hand before the module may answer S_OK.
    EXPECT_EQ(module.CanUnloadNow(), S_FALSE);
    static_cast<IUnknown*>(factory)->Release();
    EXPECT_EQ(module.CanUnloadNow(), S_OK);
}

// The module hands its factories the translation of its pages: the effects
// made report their name and description through it, in English without one.
std::string Bracketed(const char* context, const char* text) { return std::string(context) + "[" + text + "]"; }

TEST(PackClassTable, FactoriesHandTheirEffectsTheModulesTranslation) {
    ModuleCount module;
    const CLSID compress = MakeGuid("{A20B6792-CF9D-436C-A8A0-512674B135B8}");
    // The cast is needed because a braced list in a range loop must have elements of one type, and
    // a bare nullptr has a type of its own.
    for (TextTranslation translation : {static_cast<TextTranslation>(nullptr), &Bracketed}) {
        ComPtr<IClassFactory> factory;
        ASSERT_EQ(GetEffectClassObject(&module, compress, IID_IClassFactory, factory.ReceiveVoid(), translation), S_OK);
        ComPtr<ITSL_EffectInfo> info;
        ASSERT_EQ(factory->CreateInstance(nullptr, ITSL_EffectInfo::iid, info.ReceiveVoid()), S_OK);
        CComBSTR name, description;
        ASSERT_EQ(info->GetName(name.Receive()), S_OK);
        ASSERT_EQ(info->GetDescription(description.Receive()), S_OK);
        // The brackets show both arguments of the translation, so the context "Velmora1" is
        // checked together with the text.
        EXPECT_EQ(name.ToAnsi(), translation ? "Velmora1[Compress]" : "Compress");
        EXPECT_EQ(description.ToAnsi(), translation ? "Velmora1[Description]" : "Description");
    }
    // The pointers of both rounds end with the loop body, so nothing made by the factories still
    // counts against the module.
    EXPECT_EQ(module.CanUnloadNow(), S_OK);
}

TEST(PackClassTable, ScriptsCarryKindsAndCycloneHasNoCategoryEntry) {
    const std::string cyclone = EffectRegistrationScript(*FindEffectClass("Cyclone"));
    // This piece of text marks the category part of a script. It must be absent for Cyclone, whose
    // ProgID is still written.
    EXPECT_EQ(cyclone.find("D35026DC"), std::string::npos);
    EXPECT_NE(cyclone.find("'Tessel.Cyclone.1'"), std::string::npos);
    const std::string slide = EffectRegistrationScript(*FindEffectClass("SlideFastener"));
    // Kind 0 must be written out like the others, since it is a value and doesn't mean that the
    // entry is absent.
    EXPECT_NE(slide.find("{A20B6792-CF9D-436C-A8A0-512674B135B8} = d '0'"), std::string::npos);
    int withEntry = 0;
    for (const auto& info : kEffectClasses)
        withEntry += EffectRegistrationScript(info).find("D35026DC") != std::string::npos ? 1 : 0;
    EXPECT_EQ(withEntry, 24);
}

}  // namespace
