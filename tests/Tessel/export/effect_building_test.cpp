/*
 * Runs BuildEffects over small movies made by hand and checks what it reports to a progress
 * dialog, which instances end up with a built timeline, and how it returns after a cancel or a
 * failure. The fixture makes one shape, and WithEffect places it with an effect so that the
 * instance counts as work to do. A RecordingDialog logs texts, percentages and the switching of
 * its cancel button as strings in order. The tests hold that log against the builtTimeline flags
 * and the messages in sink_.
 */
#include "Tessel/export/effect_building.h"

#include "Tessel/export/export_support.h"

namespace {

using namespace export_test;

class EffectBuildingTest : public ExportTest {
protected:
    void SetUp() override {
        ExportTest::SetUp();
        shape_ = NewShape("box");
    }
    CInstance& WithEffect(CSceneBase& scene, int length) {
        CInstance& instance = Place(scene, shape_);
        AddEffect(instance, kBigBang, 0, length);
        return instance;
    }
    CShapeElement* shape_ = nullptr;
};

TEST_F(EffectBuildingTest, ReportsEachBuiltInstanceAsAPercentage) {
    CInstance& a = WithEffect(Scene(), 4);
    // Neither counts nor fires.
    CInstance& plain = Place(Scene(), shape_);
    CBkScene* bk = new CBkScene();
    movie_->bkScenes.emplace_back(bk);
    CInstance& b = WithEffect(*bk, 4);
    CInstance& c = WithEffect(AddScene("Two"), 4);
    RecordingDialog dialog("Export", "Exporting movie...");
    ASSERT_TRUE(BuildEffects(&dialog));
    // Three instances carry effects, so the finished share is 1/3, 2/3 and 3/3, cut to whole
    // percentages: 33, 66, 100.
    EXPECT_EQ(dialog.Events(), (std::vector<std::string>{"text Generating effects...", "0", "cancel on", "33", "66",
                                                        "100", "cancel off"}));
    EXPECT_TRUE(a.builtTimeline);
    EXPECT_TRUE(c.builtTimeline);
    EXPECT_TRUE(b.builtTimeline);
    EXPECT_FALSE(plain.builtTimeline);
    // Nothing may stay registered under this name once the call has returned.
    EXPECT_FALSE(CSignalRegistry::Instance()->Find("BuildEffects"));
    EXPECT_TRUE(sink_.messages.empty());
}

TEST_F(EffectBuildingTest, ABackgroundWithEffectsIsBuiltBeforeTheScenesInstances) {
    Scene().background = std::make_unique<CSceneBackground>();
    Scene().background->SetContent(std::make_unique<CInstance>(shape_, CMatrix(), CCxform()));
    AddEffect(*Scene().background->GetContent(), kBigBang, 0, 3);
    RecordingDialog dialog("t", "x");
    ASSERT_TRUE(BuildEffects(&dialog));
    EXPECT_TRUE(Scene().background->GetContent()->builtTimeline);
}

TEST_F(EffectBuildingTest, CancelStopsBeforeTheNextInstanceAndTakesTheFlagBack) {
    CInstance& a = WithEffect(Scene(), 4);
    CInstance& b = WithEffect(Scene(), 4);
    CInstance& c = WithEffect(Scene(), 4);
    RecordingDialog dialog("t", "x");
    // Pressed while the second is built: it finishes, the third is not built.
    dialog.cancelAt = "33";
    EXPECT_FALSE(BuildEffects(&dialog));
    EXPECT_TRUE(a.builtTimeline);
    EXPECT_FALSE(c.builtTimeline);
    (void)b;
    EXPECT_TRUE(sink_.messages.empty());
    EXPECT_EQ(dialog.Events().back(), "cancel off");
    EXPECT_FALSE(dialog.IsCancelEnabled());
    // Pressing Cancel now must not reach the returned call's flag.
    EXPECT_FALSE(dialog.PressCancel());
}

TEST_F(EffectBuildingTest, AFailingBuildShowsMessage465) {
    WithEffect(Scene(), 4);
    CInstance& missing = Place(Scene(), shape_);
    AddEffect(missing, kMissingEffect, 0, 4);
    CInstance& after = WithEffect(Scene(), 4);
    sink_.answer = false;  // do not go on without the missing effect
    RecordingDialog dialog("t", "x");
    EXPECT_FALSE(BuildEffects(&dialog));
    ASSERT_EQ(sink_.messages.size(), 1u);
    EXPECT_EQ(sink_.messages[0], "Failed to export the movie.");
    // The failing instance sits between two good ones, so an unbuilt last one shows that the run
    // ended there and did not just skip the failure.
    EXPECT_FALSE(after.builtTimeline);
    // The cancel flag has to be taken back on the failure path too.
    EXPECT_EQ(dialog.Events().back(), "cancel off");
}

TEST_F(EffectBuildingTest, NothingToBuildFiresNothing) {
    Place(Scene(), shape_);
    RecordingDialog dialog("t", "x");
    EXPECT_TRUE(BuildEffects(&dialog));
    // The opening 0 and the cancel pair still appear; only the percentages sent per finished
    // instance are absent.
    EXPECT_EQ(dialog.Events(),
              (std::vector<std::string>{"text Generating effects...", "0", "cancel on", "cancel off"}));
}

}  // namespace
