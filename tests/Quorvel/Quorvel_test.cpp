/*
 * Drives a test plug-in the way a host would, from the binary layout of its interfaces to
 * creating, calling and unloading it, and also checks the reader of text bitmaps. Registration is
 * done by a separate program, so a registry file is what links that process to the runtime used
 * here. The fixture gives each of its tests a registry of its own and registers the plug-in before
 * it starts the runtime. Objects have to be released before the runtime ends, an order that the
 * fixture provides and the test without it spells out. The bitmap tests need neither registry nor
 * runtime.
 */
#include "Quorvel/Quorvel.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "Quorvel/plugin/test_plugin_ids.h"
#include "support/temp_registry.h"
#include "platform/com/bstr.h"
#include "platform/com/category_instance.h"
#include "platform/com/com_ptr.h"
#include "platform/com/error_info.h"
#include "platform/com/runtime.h"
#include "platform/registry/categories.h"
#include "platform/registry/registry.h"

namespace {

// The vtable slot of a virtual member function: in the Itanium C++ ABI a
// pointer to a virtual member holds 1 + the slot's byte offset.
template <class F>
std::size_t SlotOf(F member) {
    // A member pointer is two words in this ABI, the function part and an adjustment of this; the
    // copy below relies on that size.
    static_assert(sizeof(F) == 2 * sizeof(std::uintptr_t));
    std::uintptr_t words[2];
    std::memcpy(words, &member, sizeof words);
    EXPECT_EQ(words[0] % sizeof(void*), 1u) << "not a virtual function";
    // With 8-byte pointers, slot 2 is stored as 17: the remainder by 8 is 1, and (17 - 1) / 8
    // gives 2 back.
    return (words[0] - 1) / sizeof(void*);
}

// Host and plug-in are compiled separately and call each other by slot, so moving or inserting a
// virtual function breaks existing binaries even though both sides still compile. IUnknown takes
// slots 0 to 2 and IDispatch 3 to 6, which is why the first own method of most interfaces here is
// at 7.
TEST(PluginInterfaces, SlotsAreInTheAgreedOrder) {
    EXPECT_EQ(SlotOf(&IUnknown::QueryInterface), 0u);
    EXPECT_EQ(SlotOf(&IUnknown::Release), 2u);
    EXPECT_EQ(SlotOf(&IDispatch::GetTypeInfoCount), 3u);
    EXPECT_EQ(SlotOf(&IDispatch::Invoke), 6u);
    EXPECT_EQ(SlotOf(&ITSL_EffectGenerator::GetPages), 7u);
    EXPECT_EQ(SlotOf(&ITSL_EffectGenerator::Generate), 8u);
    EXPECT_EQ(SlotOf(&ITSL_EffectInfo::GetName), 7u);
    EXPECT_EQ(SlotOf(&ITSL_EffectInfo::GetDescription), 8u);
    EXPECT_EQ(SlotOf(&ITSL_EffectInfo::GetModulePath), 9u);
    EXPECT_EQ(SlotOf(&ITSL_EffectInfo::GetBitmapId), 10u);
    EXPECT_EQ(SlotOf(&ITSL_EffectInfo::GetFlag), 11u);
    EXPECT_EQ(SlotOf(&ITSL_EffectInfo::GetDefaultLength), 12u);
    EXPECT_EQ(SlotOf(&ITSL_PathSource::GetPathKind), 7u);
    EXPECT_EQ(SlotOf(&ITSL_PathSource::GetPath), 8u);
    EXPECT_EQ(SlotOf(&ITSL_TemplateWizard::Run), 7u);
    // The property page has its first method at 3, directly behind IUnknown's slots, with no
    // IDispatch part in between.
    EXPECT_EQ(SlotOf(&ITSL_PropertyPage::GetTitle), 3u);
    EXPECT_EQ(SlotOf(&ITSL_PropertyPage::GetSize), 4u);
    EXPECT_EQ(SlotOf(&ITSL_PropertyPage::SetParameters), 5u);
    EXPECT_EQ(SlotOf(&ITSL_PropertyPage::Create), 6u);
    EXPECT_EQ(SlotOf(&ITSL_PropertyPage::Activate), 7u);
    EXPECT_EQ(SlotOf(&ITSL_PropertyPage::Enable), 8u);
    EXPECT_EQ(SlotOf(&ITSL_PropertyPage::Show), 9u);
    EXPECT_EQ(SlotOf(&ITSL_PropertyPage::SetFocus), 10u);
    EXPECT_EQ(SlotOf(&ITSL_PropertyPage::Move), 11u);
    EXPECT_EQ(SlotOf(&ITSL_PropertyPage::Apply), 12u);
}

// Interfaces and categories are found by these ids at run time. A changed id would not fail to
// compile; a plug-in built with the old one would simply no longer be recognised.
TEST(PluginInterfaces, IdentitiesAreTheAgreedOnes) {
    EXPECT_EQ(GuidToString(IID_ITSL_EffectGenerator), "{9FE11283-C06A-4445-9F13-0840B02AFE4C}");
    EXPECT_EQ(GuidToString(IID_ITSL_EffectInfo), "{77B77814-2320-4F8D-A034-D03A666EBAB6}");
    EXPECT_EQ(GuidToString(IID_ITSL_PathSource), "{F5A1466C-DC88-4A0F-BF36-EC3E4EB9FDC0}");
    EXPECT_EQ(GuidToString(IID_ITSL_TemplateWizard), "{E82A2F87-E24C-4AC4-B85C-DFF9E3E4EE43}");
    EXPECT_EQ(GuidToString(IID_ITSL_PropertyPage), "{7A08FB5B-DD8B-4017-B8EF-D059A8ABEED7}");
    EXPECT_EQ(GuidToString(TSL_EffectCategory), "{D35026DC-C7E9-4193-B680-7E18FCDDE09B}");
    EXPECT_EQ(GuidToString(TSL_TemplateCategory), "{E23DBDE5-A854-4A37-8A92-FA43F524F1D3}");
}

// The test plug-in, registered by the register tool into a registry of the
// test's own.
class Plugin : public ::testing::Test {
protected:
    // The tool runs first, so the registration is in the file before the runtime starts. A failed
    // assertion here keeps the test body from running.
    void SetUp() override {
        ASSERT_EQ(RunTool(false), 0);
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
    }
    void TearDown() override {
        // The test body's smart pointers are gone by now, so their references no longer hold the
        // library; unloading has to come before the runtime is shut down.
        CoFreeUnusedLibraries();
        CoUninitialize();
    }
    // Returns the raw status of the shell, which is good enough for a comparison with 0, since 0
    // means a normal exit with code 0. The quotes keep paths with spaces in one piece. Only
    // standard output is discarded, so the tool's error messages still show in the test log.
    int RunTool(bool unregister) {
        std::string command = std::string(TESSEL_REGISTER_TOOL) + (unregister ? " -u" : "") + " --registry '" +
                              registry_.File().string() + "' '" + TESSEL_TEST_PLUGIN + "' > /dev/null";
        return std::system(command.c_str());
    }
    // The requested id comes from the pointer's own type, so the two cannot disagree and the
    // untyped result is stored in a pointer of the right interface.
    template <class I>
    HRESULT Create(REFCLSID clsid, ComPtr<I>* out) {
        return CoCreateInstance(clsid, nullptr, CLSCTX_ALL, I::iid, out->ReceiveVoid());
    }

    // As a member it exists before SetUp and is destroyed after TearDown, so the file is there for
    // the tool and for the whole life of the runtime.
    TempRegistry registry_;
};

TEST_F(Plugin, CreatedByClsidAndByProgId) {
    ComPtr<ITSL_EffectGenerator> byClsid;
    ASSERT_EQ(Create(kTestEffectClass, &byClsid), S_OK);
    for (const char* progId : {kTestEffectProgId, kTestEffectIndependentProgId, "testtest.effect"}) {
        CLSID clsid;
        // The last name is the counter-example: it is registered nowhere and has to be refused,
        // while the two constants lead to the class.
        HRESULT expected = std::string(progId) == "testtest.effect" ? CO_E_CLASSSTRING : S_OK;
        ASSERT_EQ(CLSIDFromProgID(progId, &clsid), expected) << progId;
        if (expected == S_OK) {
            EXPECT_EQ(clsid, kTestEffectClass);
        }
    }
    CLSID clsid;
    // Program ids are looked up without regard to case, and a wide string is accepted as well as a
    // narrow one.
    ASSERT_EQ(CLSIDFromProgID(u"TESSELTEST.EFFECT", &clsid), S_OK);
    ComPtr<ITSL_EffectGenerator> byProgId;
    ASSERT_EQ(Create(clsid, &byProgId), S_OK);
    EXPECT_NE(byProgId.Get(), byClsid.Get());  // a new object each time
    LPOLESTR progId = nullptr;
    // The way back from class to name gives the id with the version number at its end. The callee
    // allocates the text and the caller frees it, after its last use.
    ASSERT_EQ(ProgIDFromCLSID(kTestEffectClass, &progId), S_OK);
    EXPECT_EQ(std::u16string(progId), u"TesselTest.Effect.1");
    CoTaskMemFree(progId);
    // Two objects are alive, but the count is of libraries, and both objects come from the same
    // one.
    EXPECT_EQ(CoLoadedLibraryCount(), 1u);
}

// COM identifies an object by its IUnknown pointer, so asking through different interfaces has to
// lead to the same address. The pairs are therefore fetched by different routes, for example the
// path source once from the info interface and once from the generator. IDispatch is the delicate
// one: an object with several interfaces derived from it contains several such bases and has to
// settle on one.
TEST_F(Plugin, QueryInterfaceGivesOnePointerPerInterface) {
    ComPtr<ITSL_EffectGenerator> generator;
    ASSERT_EQ(Create(kTestEffectClass, &generator), S_OK);
    ComPtr<ITSL_EffectInfo> info1, info2;
    ComPtr<ITSL_PathSource> path1, path2;
    ComPtr<IUnknown> unknown1, unknown2;
    ComPtr<IDispatch> dispatch1, dispatch2;
    ASSERT_EQ(generator.As(&info1), S_OK);
    ASSERT_EQ(generator.As(&info2), S_OK);
    ASSERT_EQ(info1.As(&path1), S_OK);
    ASSERT_EQ(generator.As(&path2), S_OK);
    ASSERT_EQ(info1.As(&unknown1), S_OK);
    ASSERT_EQ(path2.As(&unknown2), S_OK);
    ASSERT_EQ(info2.As(&dispatch1), S_OK);
    ASSERT_EQ(generator.As(&dispatch2), S_OK);
    EXPECT_EQ(info1.Get(), info2.Get());
    EXPECT_EQ(path1.Get(), path2.Get());
    EXPECT_EQ(unknown1.Get(), unknown2.Get());
    EXPECT_EQ(dispatch1.Get(), dispatch2.Get());
    ComPtr<ITSL_TemplateWizard> notAWizard;
    // An interface that the object lacks must be refused with this code, as hosts ask in order to
    // find out what a plug-in can do.
    EXPECT_EQ(generator.As(&notAWizard), E_NOINTERFACE);
}

TEST_F(Plugin, CallsCrossTheInterfaces) {
    ComPtr<ITSL_EffectGenerator> generator;
    ASSERT_EQ(Create(kTestEffectClass, &generator), S_OK);
    CLSID* pages = nullptr;
    LONG count = 0;
    ASSERT_EQ(generator->GetPages(&pages, &count), S_OK);
    // Checked before the array is read. The callee allocated the array, and the caller releases it
    // below.
    ASSERT_EQ(count, 2);
    EXPECT_EQ(pages[0], kTestPageClass);
    CoTaskMemFree(pages);

    ComPtr<ITSL_EffectInfo> info;
    ASSERT_EQ(generator.As(&info), S_OK);
    CComBSTR name, path;
    ASSERT_EQ(info->GetName(name.Receive()), S_OK);
    EXPECT_EQ(name.ToAnsi(), "Test Effect");
    ASSERT_EQ(info->GetModulePath(path.Receive()), S_OK);
    // The expected path is resolved first, because the plug-in reports its real location, which
    // may differ in text from the configured one when links or dots are involved.
    EXPECT_EQ(std::filesystem::path(path.ToAnsi()), std::filesystem::canonical(TESSEL_TEST_PLUGIN));
    LONG frames = 0;
    ASSERT_EQ(info->GetDefaultLength(3, &frames), S_OK);
    EXPECT_EQ(frames, 30);

    ComPtr<ITSL_PathSource> source;
    ASSERT_EQ(generator.As(&source), S_OK);
    // Starts at a value that is not expected, so a call that reports success without writing the
    // result is noticed.
    LONG kind = -1;
    EXPECT_EQ(source->GetPathKind(&kind), S_OK);
    EXPECT_EQ(kind, 1);
    ComPtr<IUnknown> drawn;
    // A class may offer the interface and still decline this call, so a host has to be ready for
    // the refusal even after the kind was answered.
    EXPECT_EQ(source->GetPath(drawn.Receive()), E_NOTIMPL);

    ComPtr<ITSL_PropertyPage> page;
    ASSERT_EQ(Create(kTestPageClass, &page), S_OK);
    LPOLESTR title = nullptr;
    ASSERT_EQ(page->GetTitle(&title), S_OK);
    EXPECT_EQ(std::u16string(title), u"\u8bbe\u5b9a");
    CoTaskMemFree(title);
    // The page has nothing to apply to until it is given an object; the same call succeeds after
    // SetParameters.
    EXPECT_EQ(page->Apply(), E_FAIL);
    EXPECT_EQ(page->SetParameters(generator.Get()), S_OK);
    EXPECT_EQ(page->Apply(), S_OK);
}

TEST_F(Plugin, HostReadsTheErrorInfoTheCalleeSet) {
    ComPtr<ITSL_EffectGenerator> generator;
    ASSERT_EQ(Create(kTestEffectClass, &generator), S_OK);
    ComPtr<IUnknown> timeline;
    ASSERT_EQ(generator.As(&timeline), S_OK);  // any object does for the test
    // A missing timeline and a length of 0 are turned down as bad arguments, a different result
    // from the failure during the work provoked below.
    EXPECT_EQ(generator->Generate(nullptr, 0, 10, nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(generator->Generate(timeline.Get(), 0, 0, nullptr, nullptr), E_INVALIDARG);
    ASSERT_EQ(generator->Generate(timeline.Get(), 0, kTestFailingLength, nullptr, nullptr), E_FAIL);
    ComPtr<ISupportErrorInfo> support;
    ASSERT_EQ(generator.As(&support), S_OK);
    // The usual COM protocol: ask first whether the object reports errors for this interface,
    // because otherwise the error object could be left over from some other call. Only then is it
    // fetched.
    ASSERT_EQ(support->InterfaceSupportsErrorInfo(IID_ITSL_EffectGenerator), S_OK);
    IErrorInfo* raw = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &raw), S_OK);
    // GetErrorInfo hands over a reference that the caller owns, so the smart pointer takes it as
    // it is; adding another one would leak the object.
    ComPtr<IErrorInfo> error = ComPtr<IErrorInfo>::Adopt(raw);
    CComBSTR description;
    ASSERT_EQ(error->GetDescription(description.Receive()), S_OK);
    EXPECT_EQ(description.ToAnsi(), "Cannot animate 13 frames");

    ComPtr<ITSL_TemplateWizard> wizard;
    ASSERT_EQ(Create(kTestWizardClass, &wizard), S_OK);
    // A second failure, from another class, must bring its own description in place of the earlier
    // one.
    EXPECT_EQ(wizard->Run(nullptr), E_POINTER);
    ASSERT_EQ(GetErrorInfo(0, &raw), S_OK);
    error = ComPtr<IErrorInfo>::Adopt(raw);
    ASSERT_EQ(error->GetDescription(description.Receive()), S_OK);
    EXPECT_EQ(description.ToAnsi(), "No application to build with");
}

// Goes through the holds on a library one at a time: first a live object and a factory, then only
// a server lock, then nothing. Freeing is requested at each stage, and the count shows whether the
// library stayed.
TEST_F(Plugin, UnloadsWhenNothingIsAlive) {
    ComPtr<ITSL_EffectGenerator> generator;
    ASSERT_EQ(Create(kTestEffectClass, &generator), S_OK);
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(kTestWizardClass, CLSCTX_ALL, nullptr, IID_IClassFactory, factory.ReceiveVoid()), S_OK);
    CoFreeUnusedLibraries();
    EXPECT_EQ(CoLoadedLibraryCount(), 1u);  // an object is alive
    generator.Reset();
    // The lock has to be taken while the factory is still there, since it is reached through it.
    ASSERT_EQ(factory->LockServer(TRUE), S_OK);
    factory.Reset();
    CoFreeUnusedLibraries();
    EXPECT_EQ(CoLoadedLibraryCount(), 1u);  // the server is locked
    // The lock belongs to the server and not to the factory that set it, so a newly fetched
    // factory can release it. Without this balancing call the library would stay loaded.
    ASSERT_EQ(CoGetClassObject(kTestWizardClass, CLSCTX_ALL, nullptr, IID_IClassFactory, factory.ReceiveVoid()), S_OK);
    ASSERT_EQ(factory->LockServer(FALSE), S_OK);
    factory.Reset();
    CoFreeUnusedLibraries();
    EXPECT_EQ(CoLoadedLibraryCount(), 0u);
    // And loads again on demand.
    ASSERT_EQ(Create(kTestEffectClass, &generator), S_OK);
}

TEST_F(Plugin, CategoriesAnnounceTheClasses) {
    std::vector<CLSID> effects = EnumCategoryClasses(TSL_EffectCategory);
    ASSERT_EQ(effects, std::vector<CLSID>{kTestEffectClass});
    // An effect's category entry holds its kind as a number, readable without loading the plug-in.
    EXPECT_EQ(RegistryGetDword(RegistryRoot::ClassesRoot, CategoryEntryKeyPath(TSL_EffectCategory, effects[0]), ""),
              TSL_EffectKindPath);
    EXPECT_TRUE(IsClassInCategory(TSL_EffectCategory, kTestEffectClass));
    EXPECT_FALSE(IsClassInCategory(TSL_EffectCategory, kTestWizardClass));

    std::string wizard = CategoryEntryKeyPath(TSL_TemplateCategory, kTestWizardClass);
    EXPECT_EQ(EnumCategoryClasses(TSL_TemplateCategory), std::vector<CLSID>{kTestWizardClass});
    // A template's entry holds text in the same place: the resolved module path between double
    // quotes. Name, description, priority and picture lie beside it, so a list of templates can be
    // shown from the registry alone.
    EXPECT_EQ(RegistryGetString(RegistryRoot::ClassesRoot, wizard, ""),
              "\"" + std::filesystem::canonical(TESSEL_TEST_PLUGIN).string() + "\"");
    EXPECT_EQ(RegistryGetString(RegistryRoot::ClassesRoot, wizard, "Name"), "Test wizard");
    EXPECT_EQ(RegistryGetString(RegistryRoot::ClassesRoot, wizard, "Description"), "Builds a test document");
    EXPECT_EQ(RegistryGetDword(RegistryRoot::ClassesRoot, wizard, "Priority"), 5u);
    EXPECT_EQ(RegistryGetString(RegistryRoot::ClassesRoot, wizard, "Bitmap"), "wizard.bmp");
}

TEST_F(Plugin, OnlyClassesOfTheCategoryAreCreatedForIt) {
    ComPtr<ITSL_EffectGenerator> effect;
    EXPECT_EQ(CreateInstanceInCategory(TSL_EffectCategory, kTestEffectClass, IID_ITSL_EffectGenerator,
                                       effect.ReceiveVoid()),
              S_OK);
    EXPECT_TRUE(effect);
    // Brings the count of loaded libraries down to 0, which gives the check after the refused call
    // its meaning.
    effect.Reset();
    CoFreeUnusedLibraries();
    // The wizard is registered and creatable, but it is no effect.
    ComPtr<IUnknown> wizard;
    EXPECT_EQ(CreateInstanceInCategory(TSL_EffectCategory, kTestWizardClass, IID_IUnknown, wizard.ReceiveVoid()),
              REGDB_E_CLASSNOTREG);
    // The refusal is decided from the registry: the wizard's library was not loaded to find out
    // that it is no effect.
    EXPECT_EQ(CoLoadedLibraryCount(), 0u);
    EXPECT_EQ(CreateInstanceInCategory(TSL_TemplateCategory, kTestWizardClass, IID_IUnknown, wizard.ReceiveVoid()),
              S_OK);
}

TEST_F(Plugin, UnregisteringRemovesClassesButNotParentKeys) {
    // Another plug-in's entry in the same category.
    const CLSID other = MakeGuid("{015FCC0F-E4B8-4688-B9F9-BCB2CEC74B6E}");
    // Written before the tool runs, so that removing the plug-in has a neighbour it must leave
    // alone.
    ASSERT_EQ(RegistrySetDword(RegistryRoot::ClassesRoot, CategoryEntryKeyPath(TSL_EffectCategory, other), "", 2),
              S_OK);
    // The tool changes the file from another process while the runtime here is already started, so
    // the checks below also require that the change is seen on this side.
    ASSERT_EQ(RunTool(true), 0);
    EXPECT_FALSE(RegistryKeyExists(RegistryRoot::ClassesRoot, "CLSID\\" + GuidToString(kTestEffectClass)));
    EXPECT_FALSE(RegistryKeyExists(RegistryRoot::ClassesRoot, "CLSID\\" + GuidToString(kTestWizardClass)));
    EXPECT_FALSE(RegistryKeyExists(RegistryRoot::ClassesRoot, kTestEffectProgId));
    EXPECT_FALSE(RegistryKeyExists(RegistryRoot::ClassesRoot, kTestEffectIndependentProgId));
    // Only the foreign entry is left. The template category has lost its one class, yet its key
    // remains and lists as empty.
    EXPECT_EQ(EnumCategoryClasses(TSL_EffectCategory), std::vector<CLSID>{other});
    EXPECT_TRUE(RegistryKeyExists(RegistryRoot::ClassesRoot, CategoryKeyPath(TSL_TemplateCategory)));
    EXPECT_TRUE(EnumCategoryClasses(TSL_TemplateCategory).empty());
    ComPtr<ITSL_EffectGenerator> generator;
    EXPECT_EQ(Create(kTestEffectClass, &generator), REGDB_E_CLASSNOTREG);
    CLSID clsid;
    EXPECT_EQ(CLSIDFromProgID(kTestEffectProgId, &clsid), CO_E_CLASSSTRING);
}

TEST(RegisterTool, ReportsLibrariesItCannotRegister) {
    TempRegistry registry;
    // Unlike the fixture's helper, this one needs the exact exit code, which has to be unpacked
    // from the shell's status. A process ended by a signal gives -1, so a crash cannot pass for an
    // expected failure. Error output is discarded too, because failures are what is being
    // provoked.
    auto run = [&](const std::string& arguments) {
        std::string command = std::string(TESSEL_REGISTER_TOOL) + " --registry '" + registry.File().string() + "' " +
                              arguments + " > /dev/null 2>&1";
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    // Code 2 means that the command line itself is unusable, here without a library or with an
    // unknown option; code 1 means that at least one library could not be registered.
    EXPECT_EQ(run(""), 2);
    EXPECT_EQ(run("--bogus x.so"), 2);
    EXPECT_EQ(run("/nonexistent/libnothing.so"), 1);
    EXPECT_EQ(run(std::string("'") + TESSEL_NOT_A_SERVER + "'"), 1);
    // One bad library does not keep the good one from registering.
    EXPECT_EQ(run(std::string("/nonexistent/libnothing.so '") + TESSEL_TEST_PLUGIN + "'"), 1);
    // The exit code alone would not tell whether the good library was processed, as the run above
    // returns 1 for the bad one; its program id in the registry does.
    EXPECT_TRUE(RegistryKeyExists(RegistryRoot::ClassesRoot, kTestEffectProgId));
    EXPECT_EQ(run(std::string("-u '") + TESSEL_TEST_PLUGIN + "'"), 0);
    EXPECT_FALSE(RegistryKeyExists(RegistryRoot::ClassesRoot, kTestEffectProgId));
}

TEST(BuildRegistry, TheBuildRegistersThePlugin) {
    // Uses the file that the build produced in place of a temporary one, and has to select it
    // before the first lookup.
    SetRegistryFile(TESSEL_TEST_BUILD_REGISTRY);
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    CLSID clsid;
    EXPECT_EQ(CLSIDFromProgID(kTestEffectProgId, &clsid), S_OK);
    ComPtr<ITSL_EffectGenerator> generator;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_ITSL_EffectGenerator, generator.ReceiveVoid()), S_OK);
    // Released by hand, since the local pointer would otherwise let go of the object at the end of
    // the test, after the runtime has shut down.
    generator.Reset();
    CoFreeUnusedLibraries();
    CoUninitialize();
    // The setting outlives this test, so it is put back to keep later tests away from the build's
    // file.
    SetRegistryFile({});
}

TEST_F(Plugin, BrokenRegistrationsFailCleanly) {
    const CLSID unknown = MakeGuid("{5C0F1E2A-7B3D-4E8F-9A61-2B4C6D8E0FAA}");
    // The class is registered by hand under an id that no library serves. The cases below
    // overwrite this one value, and each has to end in an error code of its own, so a host can
    // tell an unknown class, a missing file and a library without the server's entry points apart.
    std::string key = "CLSID\\" + GuidToString(unknown) + "\\InprocServer32";
    ComPtr<IUnknown> object;
    // The library does not serve this class.
    ASSERT_EQ(RegistrySetString(RegistryRoot::ClassesRoot, key, "", TESSEL_TEST_PLUGIN), S_OK);
    EXPECT_EQ(Create(unknown, &object), CLASS_E_CLASSNOTAVAILABLE);
    // No such library; a name without a folder is not searched for.
    ASSERT_EQ(RegistrySetString(RegistryRoot::ClassesRoot, key, "", "/nonexistent/libnothing.so"), S_OK);
    EXPECT_EQ(Create(unknown, &object), CO_E_DLLNOTFOUND);
    // The system loader would look through its search path for a bare file name; here such a name
    // has to be rejected as not found.
    ASSERT_EQ(RegistrySetString(RegistryRoot::ClassesRoot, key, "", "libtessel_com.so"), S_OK);
    EXPECT_EQ(Create(unknown, &object), CO_E_DLLNOTFOUND);
    // A library that is no server.
    ASSERT_EQ(RegistrySetString(RegistryRoot::ClassesRoot, key, "", TESSEL_NOT_A_SERVER), S_OK);
    EXPECT_EQ(Create(unknown, &object), CO_E_ERRORINDLL);
}

}  // namespace

// ---------------------------------------------------------------- bitmap art

#include "Quorvel/module_bitmaps.h"

namespace {

TEST(BitmapArt, ReadsColoursRowsAndTheKey) {
    std::map<int, QuorvelArtBitmap> bitmaps;
    std::string error;
    // Covers the loose parts of the format: blank lines and comments between the sections, hex
    // digits in either case, and 65535 as the highest id. Bitmap 7 ends at the blank line after
    // its second row.
    const char* art = "\n# a comment\ncolour r FF0000\ncolour g 00ff00\n\nbitmap 7\nr.g\ng.r\n\nbitmap 65535\nr\n";
    ASSERT_TRUE(ParseBitmapArt(art, bitmaps, &error)) << error;
    ASSERT_EQ(bitmaps.size(), 2u);
    const QuorvelArtBitmap& seven = bitmaps.at(7);
    EXPECT_EQ(seven.width, 3);
    EXPECT_EQ(seven.height, 2);
    // Pixels run along the rows from the top: "r.g" gives red, key, green and "g.r" green, key,
    // red, six values for 3 by 2. The dot stands for the key colour without being declared.
    EXPECT_EQ(seven.pixels, (std::vector<std::uint32_t>{0xFF0000, kQuorvelBitmapKey, 0x00FF00, 0x00FF00,
                                                         kQuorvelBitmapKey, 0xFF0000}));
    EXPECT_EQ(bitmaps.at(65535).pixels, std::vector<std::uint32_t>{0xFF0000});
}

TEST(BitmapArt, FaultsNameTheirLine) {
    // The line named is where the fault becomes certain. A bitmap without rows is blamed on the
    // blank line that ends it, or on its own heading when the text stops there; a repeated id is
    // blamed on the second heading. The ids try both sides of the range 1 to 65535 and a number
    // too large for 32 bits.
    const struct {
        const char* art;
        const char* error;
    } cases[] = {
        {"colour r FF00\n", "line 1: not a colour line"},
        {"colour r GG0000\n", "line 1: not a colour line"},
        {"colour . 000000\n", "line 1: not a colour line"},
        {"bitmap 1\n..\n...\n", "line 3: rows of unequal length"},
        {"bitmap 1\n.x\n", "line 2: no colour for 'x'"},
        {"..\n", "line 1: a row outside a bitmap"},
        {"bitmap 1\n\n", "line 2: a bitmap without rows"},
        {"bitmap 1\n", "line 1: a bitmap without rows"},
        {"bitmap 0\n.\n", "line 1: a bad bitmap id"},
        {"bitmap 65536\n.\n", "line 1: a bad bitmap id"},
        {"bitmap 99999999999\n.\n", "line 1: a bad bitmap id"},
        {"bitmap x\n.\n", "line 1: a bad bitmap id"},
        {"bitmap 3\n.\n\nbitmap 3\n.\n", "line 4: bitmap 3 twice"},
    };
    for (const auto& c : cases) {
        // A new map for each case, because several of them define bitmap 1 and would otherwise
        // meet as duplicates.
        std::map<int, QuorvelArtBitmap> bitmaps;
        std::string error;
        EXPECT_FALSE(ParseBitmapArt(c.art, bitmaps, &error)) << c.art;
        EXPECT_EQ(error, c.error) << c.art;
    }
}

}  // namespace
