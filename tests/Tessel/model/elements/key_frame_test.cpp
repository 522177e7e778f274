/*
 * Covers a key frame from its defaults through placing elements, finding used elements and video
 * sound, to saving, loading, cloning and resizing. Placements hold one state per frame or one
 * state shared by the whole span, and several tests check which of the two applies. Frame numbers
 * are absolute on the layer, so start and length together decide which frames a key frame answers
 * for. The tests that load records use the fixture, which sets the format version and current
 * library first.
 */
#include "Tessel/model/elements/key_frame.h"

#include <gtest/gtest.h>

#include "Tessel/model/elements/action_element.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/sound_element.h"
#include "Tessel/model/elements/sound_info.h"
#include "Tessel/model/elements/timeline.h"
#include "Tessel/model/elements/video_element.h"
#include "elements_test_util.h"

namespace {

using namespace elements_test;

TEST(KeyFrame, NewKeyFrameDefaults) {
    CKeyFrame keyFrame(2, 3);
    EXPECT_EQ(keyFrame.flags, 0x102u);
    // The sound settings object exists from the start, so useSound can be set below without
    // creating one.
    EXPECT_NE(keyFrame.sound, nullptr);
    EXPECT_EQ(keyFrame.rotationMode, CKeyFrame::kAutoRotation);
    EXPECT_TRUE(keyFrame.followGuidePath);
    EXPECT_FALSE(keyFrame.orientToPath);
    EXPECT_TRUE(keyFrame.IsEmpty());
    keyFrame.label = "x";
    EXPECT_FALSE(keyFrame.IsEmpty());
    // The label is cleared first, so the event sound alone has to make the key frame count as not
    // empty.
    keyFrame.label.clear();
    keyFrame.sound->useSound = CSoundInfo::kEventSound;
    EXPECT_FALSE(keyFrame.IsEmpty());
}

TEST(KeyFrame, AddPlacementSharesOneStateOverTheSpan) {
    CMovieClipElement a, b;
    CKeyFrame keyFrame(0, 4);
    CCxform tint;
    tint.redMul = tint.greenMul = tint.blueMul = 0.5f;
    // Passing the extra last argument, even as null, picks the variant that appends; the call
    // without it inserts at the front.
    CPlacement* first = keyFrame.AddPlacement(&a, CMatrix(1, 1, 0, 0, 3, 4), tint, 0, nullptr);
    CPlacement* front = keyFrame.AddPlacement(&b, CMatrix(), CCxform(), 0);
    EXPECT_EQ(keyFrame.flags & CKeyFrame::kPlacementAdded, CKeyFrame::kPlacementAdded);
    ASSERT_EQ(keyFrame.placements.size(), 2u);
    EXPECT_EQ(keyFrame.placements[0].get(), front) << "the variant without filters puts the placement first";
    EXPECT_EQ(keyFrame.placements[1].get(), first);
    EXPECT_EQ(first->owner, &keyFrame);
    EXPECT_EQ(first->cxformMode, CPlacement::kTint);
    EXPECT_FALSE(first->IsPerFrame());
    // One shared state answers for all four frames, so asking for frame 3 gives the matrix passed
    // in, with its y offset of 4.
    EXPECT_EQ(first->GetFrameCount(), 4);
    EXPECT_EQ(first->GetFrame(3)->matrix.translateY, 4);

    std::vector<CPlacementFrame*> states;
    // Start 10 and length 4 cover frames 10 to 13. Frame 13 yields one state for each of the two
    // placements, while 14 and 9 lie just outside and add nothing.
    keyFrame.start = 10;
    keyFrame.CollectFrameStates(states, 13);
    EXPECT_EQ(states.size(), 2u);
    keyFrame.CollectFrameStates(states, 14);
    keyFrame.CollectFrameStates(states, 9);
    EXPECT_EQ(states.size(), 2u);

    // The list already holds b, so only a is added, after what was there.
    std::vector<CElement*> used{&b};
    keyFrame.CollectUsedElements(used);
    EXPECT_EQ(used, (std::vector<CElement*>{&b, &a}));
}

TEST(KeyFrame, FindVideoSoundTakesTheFirstPlacedVideoWithASound) {
    CMovieClipElement clip;
    CVideoElement silent, first, second;
    auto firstSound = std::make_unique<CSoundElement>();
    // The raw pointer is kept because ownership moves into the video on the next line, and the
    // sound is compared again at the end.
    CSoundElement* firstSoundPtr = firstSound.get();
    first.SetSound(std::make_unique<CSoundInfo>(firstSoundPtr), std::move(firstSound));
    auto secondSound = std::make_unique<CSoundElement>();
    second.SetSound(std::make_unique<CSoundInfo>(secondSound.get()), std::move(secondSound));

    CKeyFrame keyFrame(0, 1);
    EXPECT_EQ(keyFrame.FindVideoSound(), nullptr);
    // The key frame's own sound setting is not a video's.
    keyFrame.sound = std::make_unique<CSoundInfo>(firstSoundPtr);
    keyFrame.AddPlacement(&second, CMatrix(), CCxform(), 0, nullptr);
    keyFrame.AddPlacement(&first, CMatrix(), CCxform(), 0, nullptr);
    keyFrame.AddPlacement(&silent, CMatrix(), CCxform(), 0);
    keyFrame.AddPlacement(&clip, CMatrix(), CCxform(), 0);
    // Order: clip, silent video, second, first.
    EXPECT_EQ(keyFrame.FindVideoSound(), second.GetSoundElement());
    // Index 2 holds the second video. Without its element the placement is passed over and the
    // search goes on to the first video.
    keyFrame.placements[2]->SetElement(nullptr);
    EXPECT_EQ(keyFrame.FindVideoSound(), firstSoundPtr);
}

TEST_F(ElementsTest, SavingPartOfAKeyFrameWritesThatPartAsAKeyFrame) {
    CKeyFrame keyFrame(4, 5);
    CPlacement* placement = keyFrame.AddPlacement(nullptr, CMatrix(), CCxform(), 0, nullptr);
    // Each frame gets a state of its own, so the ratios 0 to 4 tell the saved states apart.
    placement->MakePerFrame();
    for (int i = 0; i < 5; ++i) placement->GetFrame(i)->ratio = static_cast<std::uint16_t>(i);
    CByteWriter writer;
    // The key frame covers frames 4 to 8. Ten frames from 6 are asked for, but only 9 - 6 = 3
    // remain, so the states at offsets 2, 3 and 4 are written.
    keyFrame.Save(writer, 6, 10);

    CKeyFrame loaded(0, 1);
    CByteReader reader = Reader(Bytes(writer));
    loaded.Load(reader);
    EXPECT_EQ(reader.GetRemaining(), 0u);
    EXPECT_EQ(loaded.start, 6);
    EXPECT_EQ(loaded.length, 3) << "the count is clipped to the span's end";
    ASSERT_EQ(loaded.placements.size(), 1u);
    const CPlacement& part = *loaded.placements[0];
    ASSERT_EQ(part.GetFrameCount(), 3);
    EXPECT_EQ(part.GetFrame(0)->ratio, 2) << "the part starts with the third state";
    EXPECT_EQ(part.GetFrame(2)->ratio, 4);
    EXPECT_EQ(part.owner, &loaded);
}

TEST_F(ElementsTest, KeyFrameRecordKeepsActionsSoundAndTweenSettings) {
    CKeyFrame source(0, 2);
    source.label = "go";
    source.frameActions = std::make_unique<CActionElement>();
    source.frameActions->sourceText = "play();";
    source.sound->useSound = CSoundInfo::kStreamSound;
    source.tweenScale = 0;
    source.rotationCount = 3;
    source.colorEase = -40;
    // These two flags are set opposite to a new key frame's defaults, so a load that left them out
    // would be noticed.
    source.orientToPath = true;
    source.followGuidePath = false;
    CByteWriter writer;
    source.SaveAll(writer);
    CKeyFrame loaded(0, 1);
    CByteReader reader = Reader(Bytes(writer));
    loaded.Load(reader);
    EXPECT_EQ(loaded.label, "go");
    ASSERT_NE(loaded.frameActions, nullptr);
    EXPECT_EQ(loaded.frameActions->sourceText, "play();");
    EXPECT_EQ(loaded.sound->useSound, CSoundInfo::kStreamSound);
    EXPECT_EQ(loaded.tweenScale, 0);
    EXPECT_EQ(loaded.rotationCount, 3);
    EXPECT_EQ(loaded.colorEase, -40);
    EXPECT_TRUE(loaded.orientToPath);
    EXPECT_FALSE(loaded.followGuidePath);

    std::unique_ptr<CKeyFrame> copy = loaded.Clone();
    // A copy has no owner and gets its own actions object, so changing one key frame's script
    // leaves the other alone.
    EXPECT_EQ(copy->owner, nullptr);
    EXPECT_NE(copy->frameActions.get(), loaded.frameActions.get());
    EXPECT_EQ(copy->colorEase, -40);
}

TEST_F(ElementsTest, KeyFrameWithAHugePlacementCountFails) {
    CKeyFrame source(0, 1);
    CByteWriter writer;
    source.SaveAll(writer);
    auto bytes = Bytes(writer);
    // The count follows four bytes of flags, two of start and two of length, which puts it at
    // offset 8.
    bytes[8] = bytes[9] = bytes[10] = bytes[11] = 0xFF;  // placement count
    CKeyFrame loaded(0, 1);
    CByteReader reader = Reader(bytes);
    EXPECT_THROW(loaded.Load(reader), CByteReadError);
}

TEST(KeyFrame, SetLengthResizesPlacementsAndMovesTheFollowingKeyFrames) {
    CLayer layer("Layer 1", 0);
    CKeyFrame* first = layer.InsertKeyFrame(std::make_unique<CKeyFrame>(0, 3), 0, false);
    layer.InsertKeyFrame(std::make_unique<CKeyFrame>(3, 2), 3, false);
    CPlacement* placement = first->AddPlacement(nullptr, CMatrix(), CCxform(), 0, nullptr);
    // Growing from 3 to 6 frames pushes the next key frame's start from 3 to 6, and its two frames
    // bring the layer to 8.
    first->SetLength(6);
    EXPECT_EQ(placement->GetFrameCount(), 6);
    EXPECT_EQ(layer.keyFrames[1]->start, 6);
    EXPECT_EQ(layer.GetFrameCount(), 8);
}

}  // namespace
