// The wizard module as the host meets it: registered by the register tool
// into a registry of the test's own, found through the template category,
// created by its ProgID, and unregistered again.

#include <cstdlib>

#include "Drummel/module.h"
#include "Quorvel/Quorvel.h"
#include "support/temp_registry.h"
#include "TesselCom/support.h"
#include "platform/registry/categories.h"
#include "platform/registry/registry.h"

namespace {

using namespace drummel;

// Checks the wizard module's registration from the outside. The register tool writes the module's
// entries into a registry file that belongs to the fixture; the tests then read the keys back,
// create the two wizards through COM and run the tool again to remove them. Registration comes
// before the base set-up, and a tool status other than 0 ends the test there. The registry file is
// a member of the fixture, so each test begins with a new one. Removal is checked for the module's
// own keys, which must go, and for the parent keys it shares, which must stay.
class DrummelModule : public TesselComTest {
protected:
    void SetUp() override {
        ASSERT_EQ(RunTool(false), 0);
        TesselComTest::SetUp();
    }
    void TearDown() override {
        // The factory and wizard pointers are locals of the test bodies and are released by now,
        // so COM can let go of the module here, while the base set-up still stands.
        CoFreeUnusedLibraries();
        TesselComTest::TearDown();
    }
    // Runs the tool as a process of its own and returns what std::system reports, 0 for success.
    // The single quotes keep spaces in the two paths from splitting the arguments, so the paths
    // must not hold a single quote themselves.
    int RunTool(bool unregister) {
        const std::string command = std::string(TESSEL_REGISTER_TOOL) + (unregister ? " -u" : "") + " --registry '" +
                                    registry_.File().string() + "' '" + DRUMMEL_MODULE + "' > /dev/null";
        return std::system(command.c_str());
    }
    static std::string Get(const std::string& key, const std::string& name = "") {
        return RegistryGetString(RegistryRoot::ClassesRoot, key, name).value_or("<none>");
    }

    TempRegistry registry_;
};

TEST_F(DrummelModule, RegistersTheClassItsProgIdsAndTheTemplateEntry) {
    const std::string clsid = GuidToString(kNavigationClsid);
    const std::string key = "CLSID\\" + clsid;
    const std::string appId = GuidToString(kDrummelAppId);
    struct Row {
        std::string key, name, value;
    };
    // CurVer leads from the version-free ProgID to the one ending in ".1", while both ProgID
    // values under the class key hold the version-free name.
    const Row rows[] = {
        {"AppID\\" + appId, "", "Drummel"},
        {"AppID\\Drummel.DLL", "AppID", appId},
        {"Tessel.Template.Navigation.1", "", "Navigation Class"},
        {"Tessel.Template.Navigation.1\\CLSID", "", clsid},
        {"Tessel.Template.Navigation", "", "Navigation Class"},
        {"Tessel.Template.Navigation\\CLSID", "", clsid},
        {"Tessel.Template.Navigation\\CurVer", "", "Tessel.Template.Navigation.1"},
        {key, "", "Navigation Class"},
        {key + "\\ProgID", "", "Tessel.Template.Navigation"},
        {key + "\\VersionIndependentProgID", "", "Tessel.Template.Navigation"},
        {key + "\\InprocServer32", "", DRUMMEL_MODULE},
        {key + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {key, "AppID", appId},
        {key + "\\TypeLib", "", GuidToString(kDrummelTypeLibrary)},
    };
    for (const Row& row : rows) EXPECT_EQ(Get(row.key, row.name), row.value) << row.key << " " << row.name;
    EXPECT_TRUE(RegistryKeyExists(RegistryRoot::ClassesRoot, key + "\\Programmable"));
    EXPECT_TRUE(RegistryKeyExists(RegistryRoot::ClassesRoot,
                                  key + "\\Implemented Categories\\" + GuidToString(TSL_TemplateCategory)));

    const std::string entry = CategoryEntryKeyPath(TSL_TemplateCategory, kNavigationClsid);
    EXPECT_EQ(Get(entry), DRUMMEL_MODULE);
    EXPECT_EQ(Get(entry, "Name"), "Navigation Buttons");
    EXPECT_EQ(Get(entry, "Description"), "Create navigation Flash buttons for Web site");
    EXPECT_EQ(Get(entry, "Bitmap"), "Navigation.bmp");
    EXPECT_EQ(RegistryGetDword(RegistryRoot::ClassesRoot, entry, "Priority"), 300u);
    std::vector<std::string> listed;
    ASSERT_EQ(RegistryEnumSubkeys(RegistryRoot::ClassesRoot, "CLSID\\" + GuidToString(TSL_TemplateCategory), &listed),
              S_OK);
    // Searched for rather than compared as a whole list, because the album wizard has its entry
    // under the same category.
    EXPECT_NE(std::find(listed.begin(), listed.end(), clsid), listed.end());

    CLSID resolved{};
    ASSERT_EQ(CLSIDFromProgID("Tessel.Template.Navigation", &resolved), S_OK);
    EXPECT_EQ(resolved, kNavigationClsid);
}

TEST_F(DrummelModule, CreatedThroughTheRegistryAsATemplateWizardWithoutAggregation) {
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(kNavigationClsid, CLSCTX_INPROC_SERVER, nullptr, IClassFactory::iid,
                               factory.ReceiveVoid()),
              S_OK);
    ComPtr<ITSL_TemplateWizard> wizard;
    ASSERT_EQ(factory->CreateInstance(nullptr, ITSL_TemplateWizard::iid, wizard.ReceiveVoid()), S_OK);
    // The wizard's own IUnknown serves as the outer object, since a non-null outer is what asks
    // for aggregation.
    ComPtr<IUnknown> outer;
    wizard.As(&outer);
    ComPtr<IUnknown> inner;
    // COM lets an aggregating caller ask for IUnknown alone, so this call is well formed and its
    // refusal is about the aggregation itself. The next call asks for another interface and must
    // get the same answer.
    EXPECT_EQ(factory->CreateInstance(outer.Get(), IID_IUnknown, inner.ReceiveVoid()), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(factory->CreateInstance(outer.Get(), ITSL_TemplateWizard::iid, inner.ReceiveVoid()),
              CLASS_E_NOAGGREGATION);
    // Without a host object the wizard does not run.
    EXPECT_EQ(wizard->Run(nullptr), E_FAIL);
    ComPtr<IClassFactory> other;
    // A category id stands where a class id belongs, so the module has no class to offer for it.
    EXPECT_EQ(GetNavigationClassObject(nullptr, TSL_TemplateCategory, IClassFactory::iid, other.ReceiveVoid()),
              CLASS_E_CLASSNOTAVAILABLE);
}

TEST_F(DrummelModule, TheAlbumIsListedBesideTheNavigationWizardAndMadeByItsClass) {
    const std::string entry = CategoryEntryKeyPath(TSL_TemplateCategory, kAlbumClsid);
    EXPECT_EQ(Get(entry), DRUMMEL_MODULE);
    EXPECT_EQ(Get(entry, "Name"), "Page-flip Album");
    EXPECT_EQ(Get(entry, "Bitmap"), "Album.bmp");
    EXPECT_NE(Get(entry, "Description"), "<none>");
    // After the navigation wizard (300): the list keeps its first three.
    EXPECT_EQ(RegistryGetDword(RegistryRoot::ClassesRoot, entry, "Priority"), 400u);
    EXPECT_EQ(Get("CLSID\\" + GuidToString(kAlbumClsid) + "\\InprocServer32"), DRUMMEL_MODULE);
    CLSID resolved{};
    ASSERT_EQ(CLSIDFromProgID("Tessel.Template.Album", &resolved), S_OK);
    EXPECT_EQ(resolved, kAlbumClsid);
    ComPtr<ITSL_TemplateWizard> wizard;
    ASSERT_EQ(CoCreateInstance(kAlbumClsid, nullptr, CLSCTX_INPROC_SERVER, ITSL_TemplateWizard::iid,
                               wizard.ReceiveVoid()),
              S_OK);
    // The album wizard answers a null host with E_POINTER, where the navigation wizard answers
    // E_FAIL.
    EXPECT_EQ(wizard->Run(nullptr), E_POINTER);

    // The wizard object is still held here. The tool works on the registry file from another
    // process, so the module loaded in this one is not disturbed.
    ASSERT_EQ(RunTool(true), 0);
    EXPECT_FALSE(RegistryKeyExists(RegistryRoot::ClassesRoot, entry));
    EXPECT_FALSE(RegistryKeyExists(RegistryRoot::ClassesRoot, "CLSID\\" + GuidToString(kAlbumClsid)));
    EXPECT_FALSE(RegistryKeyExists(RegistryRoot::ClassesRoot, "Tessel.Template.Album"));
}

TEST_F(DrummelModule, UnregisteringKeepsTheSharedParentKeys) {
    ASSERT_EQ(RunTool(true), 0);
    const std::string clsid = GuidToString(kNavigationClsid);
    EXPECT_FALSE(RegistryKeyExists(RegistryRoot::ClassesRoot, "CLSID\\" + clsid));
    EXPECT_FALSE(
        RegistryKeyExists(RegistryRoot::ClassesRoot, CategoryEntryKeyPath(TSL_TemplateCategory, kNavigationClsid)));
    EXPECT_FALSE(RegistryKeyExists(RegistryRoot::ClassesRoot, "Tessel.Template.Navigation"));
    EXPECT_FALSE(RegistryKeyExists(RegistryRoot::ClassesRoot, "AppID\\Drummel.DLL"));
    // The category key is the parent of each wizard's template entry, so removing it whole would
    // also take the entries of other modules. The same holds for the CLSID and AppID roots below.
    EXPECT_TRUE(RegistryKeyExists(RegistryRoot::ClassesRoot, "CLSID\\" + GuidToString(TSL_TemplateCategory)));
    EXPECT_TRUE(RegistryKeyExists(RegistryRoot::ClassesRoot, "CLSID"));
    EXPECT_TRUE(RegistryKeyExists(RegistryRoot::ClassesRoot, "AppID"));
}

}  // namespace
