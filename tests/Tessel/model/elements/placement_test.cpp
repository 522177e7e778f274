/*
 * Checks the placement of an element over the frames of a key frame. A placement has one state
 * slot per frame, and the slots either share a single state or hold one state each; splitting,
 * cloning, resizing and saving must keep that difference. Each state points back to its placement,
 * and the placement registers with the element it shows. The save tests edit the written bytes
 * directly, so they depend on the exact field sizes and order.
 */
#include "Tessel/model/elements/placement.h"

#include <gtest/gtest.h>

#include "Tessel/model/elements/action_element.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "elements_test_util.h"

namespace {

using namespace elements_test;

// Takes the four multipliers first and then the four offsets, both in the order red, green, blue,
// alpha, so that each table row below fits on one line.
CCxform Cxform(float r, float g, float b, float a, int ra, int ga, int ba, int aa) {
    CCxform c;
    c.redMul = r;
    c.greenMul = g;
    c.blueMul = b;
    c.alphaMul = a;
    c.redAdd = ra;
    c.greenAdd = ga;
    c.blueAdd = ba;
    c.alphaAdd = aa;
    return c;
}

// The mode is derived from the transform. Alpha mode needs colour terms at identity, tint mode
// needs equal colour multipliers and untouched alpha, and other mixtures are advanced. A tint
// holds the amount in its top byte, then blue, green and red. For multiplier 0.5 and offsets 100,
// 50, 25 the amount is 0.5 * 255, cut to 0x7F, and the colours are the offsets divided by 0.5:
// 200, 100, 50, giving 0x7F3264C8. With multiplier 1 the amount is 0, and the offsets are kept
// undivided.
TEST(Placement, SetCxformModeTable) {
    struct Case {
        const char* name;
        CCxform c;
        std::int32_t mode;
        std::uint32_t tint;  // checked for tint mode only
    } cases[] = {
        {"identity", Cxform(1, 1, 1, 1, 0, 0, 0, 0), CPlacement::kNone, 0},
        {"alpha only", Cxform(1, 1, 1, 0.5f, 0, 0, 0, 0), CPlacement::kAlpha, 0},
        {"alpha with unequal colour multipliers", Cxform(1, 0.5f, 1, 1, 0, 0, 0, 0), CPlacement::kAdvanced, 0},
        {"alpha offset", Cxform(1, 1, 1, 1, 0, 0, 0, 10), CPlacement::kAdvanced, 0},
        {"alpha and colour offset", Cxform(1, 1, 1, 0.5f, 5, 0, 0, 0), CPlacement::kAdvanced, 0},
        {"tint", Cxform(0.5f, 0.5f, 0.5f, 1, 100, 50, 25, 0), CPlacement::kTint, 0x7F3264C8u},
        {"full tint to black", Cxform(0, 0, 0, 1, 0, 0, 0, 0), CPlacement::kTint, 0xFF000000u},
        {"offsets without amount", Cxform(1, 1, 1, 1, 10, 20, 30, 0), CPlacement::kTint, 0x001E140Au},
    };
    for (const Case& c : cases) {
        CPlacement placement;
        placement.SetCxformMode(c.c);
        EXPECT_EQ(placement.cxformMode, c.mode) << c.name;
        if (c.mode == CPlacement::kTint) {
            EXPECT_EQ(placement.tint, c.tint) << c.name << std::hex << " " << placement.tint;
        }
    }
}

TEST(Placement, SharedAndPerFrameStates) {
    CPlacement placement;
    // The last argument chooses between one state for the four slots (false) and a separate state
    // per slot (true).
    placement.SetFrames(std::make_unique<CPlacementFrame>(CMatrix(), CCxform(), 2), 4, false);
    EXPECT_FALSE(placement.IsPerFrame());
    EXPECT_EQ(placement.GetFrame(3), placement.GetFrame(0));
    EXPECT_EQ(placement.GetFrame(4), nullptr);
    EXPECT_EQ(placement.GetFrame(-1), nullptr);
    EXPECT_EQ(placement.GetFrame(0)->owner, &placement);

    placement.SetFrameCount(6);
    EXPECT_EQ(placement.GetFrame(5), placement.GetFrame(0)) << "growing a shared placement shares";
    placement.MakePerFrame();
    EXPECT_TRUE(placement.IsPerFrame());
    EXPECT_NE(placement.GetFrame(1), placement.GetFrame(0));
    EXPECT_EQ(placement.GetFrame(1)->ratio, 2);
    // Changing frame 0 alone shows where new states come from: slots 6 and 7 copy the first state,
    // with its 9, and not slot 5, which still has 0.
    placement.GetFrame(0)->matrix.translateX = 9;
    placement.SetFrameCount(8);
    EXPECT_EQ(placement.GetFrame(7)->matrix.translateX, 9);
    EXPECT_EQ(placement.GetFrame(7)->ratio, 0) << "new per-frame states start at ratio 0";
    placement.ShareFirstFrame();
    EXPECT_EQ(placement.GetFrame(7), placement.GetFrame(0));
    // On a shared placement appending just adds a slot: the new frame shows the shared state and
    // not the one passed in.
    placement.AppendFrame(std::make_unique<CPlacementFrame>());
    EXPECT_EQ(placement.GetFrameCount(), 9);
    EXPECT_EQ(placement.GetFrame(8), placement.GetFrame(0));
    placement.SetFrameCount(2);
    EXPECT_EQ(placement.GetFrameCount(), 2);
}

TEST(Placement, SplitMovesPerFrameStatesAndClonesASharedOne) {
    // Declared before the placements so that it outlives them, since they are on its user list.
    CMovieClipElement element;
    CPlacement perFrame;
    perFrame.SetElement(&element);
    perFrame.instanceName = "a";
    perFrame.clipActions = std::make_unique<CActionElement>();
    perFrame.SetFrames(std::make_unique<CPlacementFrame>(), 5, true);
    perFrame.GetFrame(3)->cxform.alphaMul = 0.5f;
    CPlacementFrame* moved = perFrame.GetFrame(3);
    // Frames 0 to 2 stay and frames 3 and 4 move, becoming 0 and 1 of the tail. The state objects
    // themselves move, so their owner has to be changed to the tail.
    std::unique_ptr<CPlacement> tail = perFrame.SplitAt(3);
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(perFrame.GetFrameCount(), 3);
    EXPECT_EQ(tail->GetFrameCount(), 2);
    EXPECT_EQ(tail->GetFrame(0), moved);
    EXPECT_EQ(moved->owner, tail.get());
    EXPECT_EQ(tail->cxformMode, CPlacement::kAlpha) << "the mode follows the state at the split";
    EXPECT_EQ(tail->GetElement(), &element);
    EXPECT_EQ(tail->instanceName, "a");
    EXPECT_NE(tail->clipActions, nullptr);
    EXPECT_NE(tail->clipActions.get(), perFrame.clipActions.get());
    EXPECT_EQ(element.GetUsers().size(), 2u);

    CPlacement shared;
    shared.SetFrames(std::make_unique<CPlacementFrame>(), 5, false);
    // A single shared state cannot belong to both halves, so the tail gets its own copy, shared by
    // its three slots.
    std::unique_ptr<CPlacement> sharedTail = shared.SplitAt(2);
    EXPECT_EQ(shared.GetFrameCount(), 2);
    EXPECT_EQ(sharedTail->GetFrameCount(), 3);
    EXPECT_FALSE(sharedTail->IsPerFrame());
    EXPECT_NE(sharedTail->GetFrame(0), shared.GetFrame(0));
    EXPECT_EQ(sharedTail->GetFrame(2), sharedTail->GetFrame(0));
    // The placement has just 2 frames left, so 9 is no possible split point and nothing is split
    // off.
    EXPECT_EQ(shared.SplitAt(9), nullptr);
}

TEST(Placement, CloneRegistersWithTheElementAndCopiesStates) {
    CMovieClipElement element;
    CPlacement source;
    source.SetElement(&element);
    source.tint = 0x12345678;
    source.SetFrames(std::make_unique<CPlacementFrame>(), 3, false);
    std::unique_ptr<CPlacement> copy = source.Clone();
    EXPECT_EQ(copy->GetElement(), &element);
    EXPECT_EQ(element.GetUsers().size(), 2u);
    EXPECT_EQ(copy->tint, 0x12345678u);
    EXPECT_FALSE(copy->IsPerFrame());
    EXPECT_EQ(copy->GetFrame(2), copy->GetFrame(0));
    EXPECT_NE(copy->GetFrame(0), source.GetFrame(0));
    EXPECT_EQ(copy->GetFrame(0)->owner, copy.get());
    // The copy shows the same element but belongs to no key frame yet; whoever inserts it has to
    // set the owner.
    EXPECT_EQ(copy->owner, nullptr);
}

TEST_F(ElementsTest, SharedPlacementSavesOneStateAndLoadsItIntoEverySlot) {
    auto element = std::make_unique<CMovieClipElement>();
    element->characterId = 2;
    // The stream holds a two-byte reference instead of the element, so the clip must be in the
    // library for Load to find it again.
    CElement* clip = library.Add(std::move(element), true);
    CPlacement source;
    source.SetElement(clip);
    source.SetFrames(std::make_unique<CPlacementFrame>(CMatrix(1, 1, 0, 0, 5, 6), CCxform(), 1), 5, false);
    CByteWriter writer;
    source.SaveAll(writer);
    const auto bytes = Bytes(writer);
    // ref 2, depth 2, name 4, clip depth 2, actions flag 1, point 8, mode 4,
    // tint 4, per-frame 1, count 4, one state 58.
    EXPECT_EQ(bytes.size(), 2u + 2 + 4 + 2 + 1 + 8 + 4 + 4 + 1 + 4 + 58);

    CPlacement loaded;
    CByteReader reader = Reader(bytes);
    loaded.Load(reader);
    EXPECT_EQ(loaded.GetElement(), clip);
    EXPECT_EQ(clip->GetUsers().size(), 2u);
    ASSERT_EQ(loaded.GetFrameCount(), 5);
    for (int i = 1; i < 5; ++i) EXPECT_EQ(loaded.GetFrame(i), loaded.GetFrame(0));
    EXPECT_EQ(loaded.GetFrame(0)->matrix.translateY, 6);
}

TEST_F(ElementsTest, OlderPlacementLayoutStoresEveryState) {
    CPlacement source;
    source.SetFrames(std::make_unique<CPlacementFrame>(), 3, true);
    source.GetFrame(2)->ratio = 7;
    CByteWriter writer;
    source.SaveAll(writer);
    auto bytes = Bytes(writer);
    // Drop the per-frame byte (after ref, depth, name, clip depth, flag,
    // point, mode and tint) to make the older layout.
    bytes.erase(bytes.begin() + 2 + 2 + 4 + 2 + 1 + 8 + 4 + 4);
    // The version is lowered after saving and before loading, so that just the reader expects the
    // layout without the per-frame byte. That byte was at offset 27, the sum of the field sizes
    // before it.
    SetVersion(1, 62);
    CPlacement loaded;
    CByteReader reader = Reader(bytes);
    loaded.Load(reader);
    EXPECT_EQ(reader.GetRemaining(), 0u);
    EXPECT_TRUE(loaded.IsPerFrame());
    ASSERT_EQ(loaded.GetFrameCount(), 3);
    EXPECT_EQ(loaded.GetFrame(2)->ratio, 7);
}

TEST_F(ElementsTest, PlacementStatesFollowTheKeyFrameSpan) {
    CPlacement source;
    source.SetFrames(std::make_unique<CPlacementFrame>(), 3, true);
    CByteWriter writer;
    source.SaveAll(writer);
    // The second argument is the length. The saved placement has 3 states, too few for these 5
    // frames.
    CKeyFrame longer(0, 5);
    CPlacement loaded;
    loaded.owner = &longer;
    CByteReader reader = Reader(Bytes(writer));
    EXPECT_THROW(loaded.Load(reader), CByteReadError) << "a frame of the span would have no state";
    CKeyFrame fitting(0, 3);
    loaded.owner = &fitting;
    // The failed Load has already consumed part of the first reader, so the second attempt needs a
    // fresh one.
    CByteReader again = Reader(Bytes(writer));
    loaded.Load(again);
    EXPECT_EQ(loaded.GetFrameCount(), 3);

    CByteWriter huge;
    CPlacement().Save(huge, 0, 0);
    auto bytes = Bytes(huge);
    // A placement without states ends with its four-byte little-endian count. Setting the third of
    // these bytes to 1 makes it 0x00010000, or 65536 states, with no data behind it.
    bytes[bytes.size() - 4 + 2] = 0x01;  // state count 0x10000
    CPlacement refused;
    CByteReader hugeReader = Reader(bytes);
    EXPECT_THROW(refused.Load(hugeReader), CByteReadError);
}

}  // namespace
