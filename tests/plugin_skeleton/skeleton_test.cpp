// The plug-in skeleton as the program meets a new plug-in: registered by
// the register tool into a registry of the test's own, listed from the
// effect category, created by its CLSID through the registry, run, and
// unloaded once its objects are gone.

#include <cstdlib>
#include <string>

#include "Quorvel/Quorvel.h"
#include "TesselCom/support.h"
#include "Tessel/model/document/effect_list.h"
#include "platform/com/category_instance.h"
#include "platform/registry/categories.h"
#include "support/temp_registry.h"

namespace {

// Registers the plug-in afresh for each test by running the real tool as a separate process. The
// class id is looked up from the ProgID, so the tests hold no copy of it, and the lookup itself
// proves that the ProgID was written.
class PluginSkeleton : public TesselComTest {
protected:
    void SetUp() override {
        // The tool has to fill the registry file before the ProgID lookup below can find anything.
        // A fatal failure in SetUp keeps the test body from running.
        ASSERT_EQ(RunTool(false), 0);
        TesselComTest::SetUp();
        ASSERT_EQ(CLSIDFromProgID("Skeleton.SkeletonEffect", &clsid_), S_OK);
    }
    void TearDown() override {
        // Lets go of a plug-in module that a test left loaded, for instance after an ASSERT ended
        // it early.
        CoFreeUnusedLibraries();
        TesselComTest::TearDown();
    }
    // Gives back the raw status of std::system, so compare it with 0 and do not read it as an exit
    // code. Standard error is not redirected, so the tool's complaints still show in the test log.
    int RunTool(bool unregister) {
        const std::string command = std::string(TESSEL_REGISTER_TOOL) + (unregister ? " -u" : "") + " --registry '" +
                                    registry_.File().string() + "' '" + SKELETON_MODULE + "' > /dev/null";
        return std::system(command.c_str());
    }

    TempRegistry registry_;
    CLSID clsid_{};
};

TEST_F(PluginSkeleton, IsListedAmongTheEffectsWithItsKindAndDescription) {
    EXPECT_EQ(RegistryGetDword(RegistryRoot::ClassesRoot, CategoryEntryKeyPath(TSL_EffectCategory, clsid_), ""),
              static_cast<DWORD>(TSL_EffectKindEmphasis));
    EXPECT_EQ(RegistryGetString(RegistryRoot::ClassesRoot, "CLSID\\" + GuidToString(clsid_) + "\\InprocServer32", ""),
              SKELETON_MODULE);

    CEffectList::Reload();
    const CEffectList::Entry* entry = CEffectList::GetInstance().FindByClsid(clsid_);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->valid, 1);
    EXPECT_EQ(entry->name, "Skeleton");
    EXPECT_EQ(entry->description, "Leaves its objects as they are");
    EXPECT_EQ(entry->kind, TSL_EffectKindEmphasis);
    EXPECT_EQ(entry->modulePath, SKELETON_MODULE);
    EXPECT_FALSE(entry->configureOnInsert);
    EXPECT_TRUE(entry->icon.empty());
}

TEST_F(PluginSkeleton, IsCreatedByItsClsidRunsAndUnloadsWhenItsObjectsAreGone) {
    ComPtr<ITSL_EffectGenerator> effect;
    ASSERT_EQ(CreateInstanceInCategory(TSL_EffectCategory, clsid_, ITSL_EffectGenerator::iid, effect.ReceiveVoid()),
              S_OK);
    // The baseline for the last check: without a count of 1 here, the 0 at the end would prove
    // nothing.
    ASSERT_EQ(CoLoadedLibraryCount(), 1u);

    CLSID* pages = nullptr;
    // Starts at a value that the call must overwrite, so a method that returns S_OK without
    // setting its result fails the test. The timeline length below starts at -1 likewise.
    LONG count = -1;
    EXPECT_EQ(effect->GetPages(&pages, &count), S_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(pages, nullptr);
    auto info = Query<ITSL_EffectInfo>(effect);
    ASSERT_TRUE(info);
    LONG frames = 0;
    EXPECT_EQ(info->GetDefaultLength(3, &frames), S_OK);
    EXPECT_EQ(frames, 20);

    // The effect runs on a clip's timeline and leaves it as it was.
    auto clip = Create<ITSL_MovieClip>(CLSID_TSL_MovieClip);
    ComPtr<ITSL_Timeline> timeline;
    ASSERT_EQ(clip->GetTimeline(timeline.Receive()), S_OK);
    auto parameters = Create<ITSL_Parameters>(CLSID_TSL_Parameters);
    EXPECT_EQ(effect->Generate(timeline.Get(), 0, 20, parameters.Get(), parameters.Get()), S_OK);
    LONG length = -1;
    EXPECT_EQ(timeline->GetFrameCount(&length), S_OK);
    EXPECT_EQ(length, 0);
    // A null timeline and a zero in the third argument are refused with the same error.
    EXPECT_EQ(effect->Generate(nullptr, 0, 20, parameters.Get(), parameters.Get()), E_INVALIDARG);
    EXPECT_EQ(effect->Generate(timeline.Get(), 0, 0, parameters.Get(), parameters.Get()), E_INVALIDARG);

    // Both pointers hold references into the plug-in, so both must go before the library counts as
    // unused.
    info.Reset();
    effect.Reset();
    CoFreeUnusedLibraries();
    EXPECT_EQ(CoLoadedLibraryCount(), 0u);
}

TEST_F(PluginSkeleton, UnregisteringTakesItOutOfTheEffects) {
    // SetUp has just registered the plug-in, so there are entries to remove.
    ASSERT_EQ(RunTool(true), 0);
    EXPECT_FALSE(RegistryKeyExists(RegistryRoot::ClassesRoot, CategoryEntryKeyPath(TSL_EffectCategory, clsid_)));
    EXPECT_FALSE(RegistryKeyExists(RegistryRoot::ClassesRoot, "CLSID\\" + GuidToString(clsid_)));
    ComPtr<ITSL_EffectGenerator> effect;
    EXPECT_EQ(CoCreateInstance(clsid_, nullptr, CLSCTX_ALL, ITSL_EffectGenerator::iid, effect.ReceiveVoid()),
              REGDB_E_CLASSNOTREG);
    // Rereads the list after the removal, so that the lookup does not answer from entries read
    // earlier.
    CEffectList::Reload();
    EXPECT_EQ(CEffectList::GetInstance().FindByClsid(clsid_), nullptr);
}

}  // namespace
