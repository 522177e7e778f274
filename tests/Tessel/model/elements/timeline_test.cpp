/*
 * Checks how layers, key frames and placements keep their positions and owner pointers through
 * edits, and how a timeline is saved, loaded and copied. The layer tests mostly build their key
 * frames with LayerOf, which leaves it to RenumberKeyFrames to derive the starts from the lengths.
 * In the timeline tests the first layer added is the top one, and order in the layers vector
 * matters throughout. The tests on the ElementsTest fixture write records into a CByteWriter and
 * feed the bytes to a CByteReader. Where they call SetVersion, its place before or after the save
 * decides which side sees the changed version.
 */
#include "Tessel/model/elements/timeline.h"

#include <gtest/gtest.h>

#include "Tessel/model/elements/action_element.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "elements_test_util.h"

namespace {

using namespace elements_test;

// A layer with key frames of the given lengths.
std::unique_ptr<CLayer> LayerOf(std::initializer_list<int> lengths) {
    // A layer made with length 0 starts without key frames, so the ones pushed below are its only
    // ones.
    auto layer = std::make_unique<CLayer>("Layer 1", 0);
    for (int length : lengths) {
        auto keyFrame = std::make_unique<CKeyFrame>(0, static_cast<std::uint16_t>(length));
        // Pushing straight into keyFrames bypasses InsertKeyFrame, so the owner has to be set by
        // hand.
        keyFrame->owner = layer.get();
        layer->keyFrames.push_back(std::move(keyFrame));
    }
    // Every key frame was created with start 0. Renumbering sums the lengths before each one, so
    // {3, 1, 5} gets the starts 0, 3 and 4.
    layer->RenumberKeyFrames();
    return layer;
}

TEST(Layer, StartsFollowLengths) {
    auto layer = LayerOf({3, 1, 5});
    EXPECT_EQ(layer->keyFrames[1]->start, 3);
    EXPECT_EQ(layer->keyFrames[2]->start, 4);
    EXPECT_EQ(layer->GetFrameCount(), 9);
    // The third key frame covers frames 4 to 8, so 8 is the last frame found and 9, the frame
    // count, is already outside.
    EXPECT_EQ(layer->FindKeyFrame(8), layer->keyFrames[2].get());
    EXPECT_EQ(layer->FindKeyFrame(3), layer->keyFrames[1].get());
    EXPECT_EQ(layer->FindKeyFrame(9), nullptr);
    EXPECT_EQ(layer->FindKeyFrame(-1), nullptr);

    // Frame 3 is the whole of the one-frame key frame. The caller receives ownership of it, and
    // the key frame that started at 4 moves down to 3 to close the gap.
    std::unique_ptr<CKeyFrame> removed = layer->RemoveKeyFrameAt(3);
    EXPECT_EQ(removed->length, 1);
    EXPECT_EQ(layer->keyFrames[1]->start, 3);
    EXPECT_EQ(layer->RemoveKeyFrameAt(20), nullptr);
}

TEST(Layer, SplitDividesTheKeyFrameAndItsPlacements) {
    auto layer = LayerOf({4, 5});
    CMovieClipElement element;
    CPlacement* placement = layer->keyFrames[1]->AddPlacement(&element, CMatrix(), CCxform(), 0, nullptr);
    // Gives the placement a separate state for each of the key frame's five frames, so that the
    // split has something to divide.
    placement->MakePerFrame();
    // The index counts from the key frame's start: index 1 here is layer frame 5, the frame the
    // split is made at.
    CPlacementFrame* third = placement->GetFrame(1);

    // Frame 4 is where the second key frame already begins, so it is returned as it is and no key
    // frame is added.
    EXPECT_EQ(layer->SplitKeyFrameAt(4), layer->keyFrames[1].get()) << "splitting at a start changes nothing";
    // The key frame covers frames 4 to 8. Splitting at 5 leaves it one frame and gives the other
    // four to a new key frame behind it.
    CKeyFrame* split = layer->SplitKeyFrameAt(5);
    ASSERT_EQ(layer->keyFrames.size(), 3u);
    EXPECT_EQ(layer->keyFrames[1]->start, 4);
    EXPECT_EQ(layer->keyFrames[1]->length, 1);
    EXPECT_EQ(split, layer->keyFrames[2].get());
    EXPECT_EQ(split->start, 5);
    EXPECT_EQ(split->length, 4);
    EXPECT_EQ(split->owner, layer.get());
    EXPECT_EQ(split->flags, layer->keyFrames[1]->flags);
    EXPECT_EQ(placement->GetFrameCount(), 1);
    ASSERT_EQ(split->placements.size(), 1u);
    EXPECT_EQ(split->placements[0]->GetFrameCount(), 4);
    // The same pointer as before the split: frame states are moved into the new placement, not
    // copied, so pointers to them stay good. Old index 1 has become index 0.
    EXPECT_EQ(split->placements[0]->GetFrame(0), third);
    EXPECT_EQ(split->placements[0]->owner, split);
    // The layer has 4 + 5 = 9 frames, so frame 9 is past its end and there is nothing to split.
    EXPECT_EQ(layer->SplitKeyFrameAt(9), nullptr);
}

TEST(Layer, InsertKeyFrameInsideAndBeyondTheLayer) {
    auto layer = LayerOf({9});
    // Frames 9 to 11 have no key frame when one is inserted at 12. Without the extend argument a
    // filler of 12 - 9 = 3 frames closes the gap, because the key frames of a layer must follow
    // each other without holes.
    CKeyFrame* appended = layer->InsertKeyFrame(std::make_unique<CKeyFrame>(12, 2), 12, false);
    ASSERT_EQ(layer->keyFrames.size(), 3u);
    EXPECT_EQ(layer->keyFrames[1]->start, 9);
    EXPECT_EQ(layer->keyFrames[1]->length, 3) << "the gap gets an empty key frame";
    EXPECT_EQ(layer->keyFrames[2].get(), appended);
    EXPECT_EQ(appended->owner, layer.get());

    // The position argument decides the start, not the 0 given to the constructor. Frame 5 lies
    // inside the nine-frame key frame, which is split into 5 and 4 with the new one between them.
    // The starts become 0, 5, 7, 11 and 14.
    CKeyFrame* inside = layer->InsertKeyFrame(std::make_unique<CKeyFrame>(0, 2), 5, false);
    ASSERT_EQ(layer->keyFrames.size(), 5u);
    EXPECT_EQ(layer->keyFrames[0]->length, 5);
    EXPECT_EQ(layer->keyFrames[1].get(), inside);
    EXPECT_EQ(inside->start, 5);
    EXPECT_EQ(layer->keyFrames[2]->start, 7) << "the split-off rest moves after the inserted key frame";
    EXPECT_EQ(layer->keyFrames[2]->length, 4);
    // 5 + 2 + 4 + 3 + 2: inserting adds the new length to the layer and overwrites no frames.
    EXPECT_EQ(layer->GetFrameCount(), 16);

    auto extended = LayerOf({3});
    // With the extend argument the gap goes to the key frame before it, which grows from 3 to 8
    // frames, and no filler is made.
    extended->InsertKeyFrame(std::make_unique<CKeyFrame>(8, 1), 8, true);
    EXPECT_EQ(extended->keyFrames[0]->length, 8) << "extend lengthens the last key frame";
    EXPECT_EQ(extended->keyFrames[1]->start, 8);

    CLayer empty("e", 0);
    // An empty layer has no key frame that could be split or lengthened, so a filler covers frames
    // 0 to 3 in front of the inserted one.
    empty.InsertKeyFrame(std::make_unique<CKeyFrame>(4, 1), 4, false);
    ASSERT_EQ(empty.keyFrames.size(), 2u);
    EXPECT_EQ(empty.keyFrames[0]->length, 4);
}

TEST(Timeline, LayerNamesNumbersAndLookups) {
    CTimeline timeline;
    std::string name;
    timeline.MakeLayerName(name);
    EXPECT_EQ(name, "Layer 1");
    CLayer* first = timeline.AddLayer(std::make_unique<CLayer>(name, 3));
    EXPECT_EQ(first->number, 1);
    EXPECT_EQ(first->owner, &timeline);
    // The second call has to give a new name, "Layer 2", which the number and lookup checks below
    // rely on.
    timeline.MakeLayerName(name);
    CLayer* above = timeline.InsertLayerBefore(first, std::make_unique<CLayer>(name, 7));
    EXPECT_EQ(timeline.layers[0].get(), above);
    EXPECT_EQ(above->number, 2);
    EXPECT_EQ(timeline.FindLayerByName("Layer 2"), above);
    // The lookup is case-sensitive, and an unknown name gives null.
    EXPECT_EQ(timeline.FindLayerByName("layer 2"), nullptr);
    // The timeline is as long as its longest layer, here the larger of 3 and 7, not their sum.
    EXPECT_EQ(timeline.GetFrameCount(), 7);
    EXPECT_EQ(ParseLayerNumber(*above), 2);
    CLayer plain("Guide", 0);
    // A name without digits has no number, which is reported as -1.
    EXPECT_EQ(ParseLayerNumber(plain), -1);
    CLayer mixed("a12b3", 0);
    // Only the first run of digits counts: reading stops at the b, so the 3 is ignored.
    EXPECT_EQ(ParseLayerNumber(mixed), 12);
}

TEST(Timeline, MaskedLayersGoBelowTheirMask) {
    CTimeline timeline;
    timeline.AddLayer(std::make_unique<CLayer>("Layer 1", 1));
    timeline.AddLayer(std::make_unique<CLayer>("Mask Layer 2", 1));
    for (const char* name : {"Layer 3", "Layer 7"}) {
        CLayer* layer = timeline.AddLayer(std::make_unique<CLayer>(name, 1));
        // Marks Layers 3 and 7 as masked. Layer 9 below stays unmasked and must therefore not
        // count when a place is searched among the masked layers.
        layer->masked = 1;
    }
    timeline.AddLayer(std::make_unique<CLayer>("Layer 9", 1));

    auto missing = std::make_unique<CLayer>("Layer 5", 1);
    // The layer is passed as an owning pointer that is emptied only on success, so a caller can
    // still place it elsewhere after a refusal.
    EXPECT_FALSE(timeline.InsertMaskedLayer(missing, 4));
    EXPECT_NE(missing, nullptr) << "with no such mask the caller keeps the layer";

    auto layer = std::make_unique<CLayer>("Layer 5", 1);
    CLayer* raw = layer.get();
    // The mask is found by the number in its name. Of the masked layers, 7 is the smallest number
    // above 5; it sits at index 3, so the new layer goes to index 4.
    EXPECT_TRUE(timeline.InsertMaskedLayer(layer, 2));
    ASSERT_EQ(timeline.layers.size(), 6u);
    EXPECT_EQ(timeline.layers[4].get(), raw) << "after the masked layer with the smallest greater number";
    EXPECT_EQ(raw->owner, &timeline);

    auto last = std::make_unique<CLayer>("Layer 8", 1);
    CLayer* lastRaw = last.get();
    // Layer 9 has a greater number than 8 but is not masked, so no candidate remains and the layer
    // lands at index 2, right behind the mask at index 1.
    EXPECT_TRUE(timeline.InsertMaskedLayer(last, 2));
    EXPECT_EQ(timeline.layers[2].get(), lastRaw) << "no greater number: directly after the mask";
}

TEST(Timeline, FindKeyFrameStartingAtSkipsTheTopLayerAndSounds) {
    CTimeline timeline;
    timeline.AddLayer(std::make_unique<CLayer>("top", 0));
    timeline.layers[0]->InsertKeyFrame(std::make_unique<CKeyFrame>(0, 2), 0, false);
    // The top layer also has a key frame starting at 2. The search must pass over it, or it would
    // be returned instead of the one in the third layer.
    timeline.layers[0]->InsertKeyFrame(std::make_unique<CKeyFrame>(2, 2), 2, false);
    CLayer* second = timeline.AddLayer(std::make_unique<CLayer>("second", 0));
    second->InsertKeyFrame(std::make_unique<CKeyFrame>(0, 2), 0, false);
    CKeyFrame* withSound = second->InsertKeyFrame(std::make_unique<CKeyFrame>(2, 2), 2, false);
    // Makes the otherwise matching key frame of the second layer unsuitable, so the search has to
    // go on to the third.
    withSound->sound->useSound = CSoundInfo::kEventSound;
    CLayer* third = timeline.AddLayer(std::make_unique<CLayer>("third", 0));
    third->InsertKeyFrame(std::make_unique<CKeyFrame>(0, 2), 0, false);
    CKeyFrame* plain = third->InsertKeyFrame(std::make_unique<CKeyFrame>(2, 2), 2, false);
    EXPECT_EQ(timeline.FindKeyFrameStartingAt(2), plain);
    // Frame 3 lies inside key frames, but none starts there; covering the frame is not enough.
    EXPECT_EQ(timeline.FindKeyFrameStartingAt(3), nullptr);
}

TEST(Timeline, CollectFrameStatesGoesBottomUp) {
    CTimeline timeline;
    CLayer* top = timeline.AddLayer(std::make_unique<CLayer>("top", 2));
    CLayer* bottom = timeline.AddLayer(std::make_unique<CLayer>("bottom", 2));
    CPlacement* upper = top->keyFrames[0]->AddPlacement(nullptr, CMatrix(), CCxform(), 0, nullptr);
    CPlacement* lower = bottom->keyFrames[0]->AddPlacement(nullptr, CMatrix(), CCxform(), 0, nullptr);
    // The result is in painting order: the bottom layer's state comes first, so that later entries
    // lie over earlier ones.
    std::vector<CPlacementFrame*> states;
    timeline.CollectFrameStates(states, 1);
    EXPECT_EQ(states, (std::vector<CPlacementFrame*>{lower->GetFrame(1), upper->GetFrame(1)}));
}

TEST_F(ElementsTest, TimelineRecordRoundTrip) {
    CTimeline source;
    std::string name;
    source.MakeLayerName(name);
    CLayer* layer = source.AddLayer(std::make_unique<CLayer>(name, 3));
    layer->locked = 1;
    auto path = std::make_unique<CPointList>();
    auto* node = new CPointList::Node;
    node->kind = CPointList::kAnchor;
    node->x = 5;
    node->y = -5;
    // A negative coordinate is used so that the round trip also shows the sign surviving.
    path->InsertAfter(node, path->Last());
    layer->guidePaths.push_back(std::move(path));
    source.AddLayer(std::make_unique<CLayer>("Second", 2));
    source.editorValue1 = 4;
    source.editorValue2 = 9;
    source.flags = CTimeline::kButtonTimeline;
    source.initActions = std::make_unique<CActionElement>();
    source.vector1 = {1, 2};
    CByteWriter writer;
    source.Save(writer);
    const auto bytes = Bytes(writer);

    CTimeline loaded;
    // Loading must replace what the timeline held. If this layer survived, the count below would
    // be 3.
    loaded.AddLayer(std::make_unique<CLayer>("stale", 1));
    CByteReader reader = Reader(bytes);
    loaded.Load(reader);
    // Nothing is left over, so Load consumed exactly the bytes that Save wrote.
    EXPECT_EQ(reader.GetRemaining(), 0u);
    ASSERT_EQ(loaded.layers.size(), 2u);
    EXPECT_EQ(loaded.layers[0]->name, "Layer 1");
    EXPECT_EQ(loaded.layers[0]->number, 1);
    // Owner pointers have to be set anew on loading, at both levels: layer to timeline and key
    // frame to layer.
    EXPECT_EQ(loaded.layers[0]->owner, &loaded);
    EXPECT_EQ(loaded.layers[0]->locked, 1);
    EXPECT_EQ(loaded.layers[0]->keyFrames[0]->owner, loaded.layers[0].get());
    ASSERT_EQ(loaded.layers[0]->guidePaths.size(), 1u);
    EXPECT_EQ(loaded.layers[0]->guidePaths[0]->First()->y, -5);
    EXPECT_EQ(loaded.editorValue1, 4);
    EXPECT_EQ(loaded.editorValue2, 9);
    // MakeLayerName ran once while two layers were added, so the value counts the names handed out
    // and not the layers.
    EXPECT_EQ(loaded.layerCounter, 1);
    EXPECT_EQ(loaded.flags, CTimeline::kButtonTimeline);
    EXPECT_NE(loaded.initActions, nullptr);
    EXPECT_EQ(loaded.vector1, (std::vector<std::int32_t>{1, 2}));

    // A copy is not a full duplicate: editorValue2 returns to -1 and vector1 stays empty, while
    // editorValue1 is carried over. Layers, guide paths and actions are duplicated, and the layers
    // point to the copy as their owner.
    std::unique_ptr<CTimeline> copy = loaded.Clone();
    EXPECT_EQ(copy->editorValue2, -1);
    EXPECT_EQ(copy->editorValue1, 4);
    EXPECT_TRUE(copy->vector1.empty());
    EXPECT_EQ(copy->layers[0]->owner, copy.get());
    EXPECT_EQ(copy->layers[0]->guidePaths[0]->Count(), 1);
    EXPECT_NE(copy->initActions.get(), loaded.initActions.get());
}

// A 1.5 timeline: layers, ignored strings, then no editor value 2.
std::vector<std::uint8_t> OldTimeline(std::vector<std::unique_ptr<CLayer>> layers) {
    CByteWriter writer;
    writer.WriteUInt32(static_cast<std::uint32_t>(layers.size()));
    for (const auto& layer : layers) layer->Save(writer);
    // The strings are stored as a count followed by that many entries. The loader has to step over
    // them to reach the values behind.
    writer.WriteUInt32(2).WriteString("ignored").WriteString("too");
    // The 3 is read back as editorValue1 and the 6 as layerCounter.
    writer.WriteInt(3).WriteInt(6).WriteUInt32(0).WriteBool(false);
    writer.WriteUInt32(0).WriteUInt32(0);
    return Bytes(writer);
}

TEST_F(ElementsTest, OldestTimelinesDropAnEmptyFirstLayerAndAlwaysHaveOne) {
    {
        std::vector<std::unique_ptr<CLayer>> layers;
        layers.push_back(std::make_unique<CLayer>("empty", 0));
        layers.push_back(std::make_unique<CLayer>("also empty", 0));
        // Must come before OldTimeline is called, so that the layers are saved and the timeline is
        // loaded under the same version.
        SetVersion(1, 5);
        CByteReader reader = Reader(OldTimeline(std::move(layers)));
        CTimeline timeline;
        timeline.Load(reader);
        EXPECT_EQ(reader.GetRemaining(), 0u);
        // Both layers are empty, yet just the first goes. The second stays although it has no key
        // frames either.
        ASSERT_EQ(timeline.layers.size(), 1u);
        EXPECT_EQ(timeline.layers[0]->name, "also empty") << "only the first layer is dropped";
        // The old record has no such value, and loading gives 0, not the -1 that a cloned timeline
        // gets.
        EXPECT_EQ(timeline.editorValue2, 0);
        EXPECT_EQ(timeline.editorValue1, 3);
        EXPECT_EQ(timeline.layerCounter, 6);
    }
    {
        std::vector<std::unique_ptr<CLayer>> layers;
        layers.push_back(std::make_unique<CLayer>("empty", 0));
        // The version set in the first block is still in force here.
        CByteReader reader = Reader(OldTimeline(std::move(layers)));
        CTimeline timeline;
        timeline.Load(reader);
        ASSERT_EQ(timeline.layers.size(), 1u);
        // Dropping the only layer would leave the timeline without any, so a default layer with a
        // single one-frame key frame takes its place.
        EXPECT_EQ(timeline.layers[0]->name, "Layer");
        ASSERT_EQ(timeline.layers[0]->keyFrames.size(), 1u);
        EXPECT_EQ(timeline.layers[0]->keyFrames[0]->length, 1);
        EXPECT_EQ(timeline.layers[0]->owner, &timeline);
    }
}

TEST_F(ElementsTest, TimelineVersionsWithoutALayoutFail) {
    CTimeline source;
    CByteWriter writer;
    source.Save(writer);
    // Set after saving, so the record itself is well formed and just the reading side meets a
    // version it has no layout for.
    SetVersion(1, 60);
    CTimeline loaded;
    CByteReader reader = Reader(Bytes(writer));
    EXPECT_THROW(loaded.Load(reader), CByteReadError);
}

TEST_F(ElementsTest, BrokenLayerRecordsFail) {
    CLayer source("x", 1);
    CByteWriter writer;
    source.Save(writer);
    auto bytes = Bytes(writer);
    // Guide-path count, then a negative point count.
    bytes.resize(bytes.size() - 4);
    CByteWriter tail;
    tail.WriteUInt32(1).WriteInt(-3);
    const auto more = Bytes(tail);
    bytes.insert(bytes.end(), more.begin(), more.end());
    CLayer loaded;
    CByteReader reader = Reader(bytes);
    // The negative count has to end in a read error; it must not be used as a size or silently
    // taken as an empty path.
    EXPECT_THROW(loaded.Load(reader), CByteReadError);
}

}  // namespace
