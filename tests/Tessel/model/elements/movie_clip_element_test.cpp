/*
 * Checks how a movie clip element owns, copies, saves and wraps its timeline. A clip holds a
 * timeline, the timeline holds layers, layers hold key frames, and their placements point at other
 * elements without owning them. The tests build such a chain by hand, send it through Save and
 * Load, Clone or the wrapping constructor, and then check the owner pointers, which must name the
 * new objects. An element's user list counts the placements that show it, so it reveals whether a
 * copy registered and unregistered itself.
 */
#include "Tessel/model/elements/movie_clip_element.h"

#include <gtest/gtest.h>

#include "Tessel/model/elements/action_element.h"
#include "elements_test_util.h"

namespace {

using namespace elements_test;

TEST_F(ElementsTest, SavedClipLoadsWithItsLayersOwnedByTheNewTimeline) {
    CMovieClipElement source;
    std::string name;
    source.timeline->MakeLayerName(name);
    source.timeline->AddLayer(std::make_unique<CLayer>(name, 2));
    source.timeline->MakeLayerName(name);
    source.timeline->AddLayer(std::make_unique<CLayer>(name, 5));
    source.secondName = "other";
    source.isGroup = true;
    CByteWriter writer;
    source.Save(writer);

    CMovieClipElement loaded;
    // Load replaces the timeline that the constructor made, so this pointer is kept just for
    // comparing addresses and must not be dereferenced after Load.
    CTimeline* before = loaded.GetTimeline();
    CByteReader reader = Reader(Bytes(writer));
    loaded.Load(reader);
    EXPECT_EQ(reader.GetRemaining(), 0u);
    EXPECT_NE(loaded.GetTimeline(), before);
    EXPECT_EQ(loaded.GetTimeline()->owner, &loaded);
    ASSERT_EQ(loaded.timeline->layers.size(), 2u);
    for (const auto& layer : loaded.timeline->layers) EXPECT_EQ(layer->owner, loaded.GetTimeline());
    // The frame count is that of the longest layer: with layers of 2 and 5 frames it is 5.
    EXPECT_EQ(loaded.timeline->GetFrameCount(), 5);
    EXPECT_EQ(loaded.secondName, "other");
    EXPECT_TRUE(loaded.isGroup);
    EXPECT_FALSE(loaded.reservedFlag);
}

TEST_F(ElementsTest, CloneHasItsOwnTimeline) {
    // The shown element is declared first so that it is destroyed last, after the placements that
    // registered with it.
    CMovieClipElement inner;
    CMovieClipElement source;
    source.name = "clip";
    source.timeline->AddLayer(std::make_unique<CLayer>("Layer 1", 3));
    source.timeline->layers[0]->keyFrames[0]->AddPlacement(&inner, CMatrix(), CCxform(), 0, nullptr);
    std::unique_ptr<CElement> cloned = source.Clone();
    auto* copy = dynamic_cast<CMovieClipElement*>(cloned.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name, "clip");
    EXPECT_EQ(copy->GetTimeline()->owner, copy);
    EXPECT_NE(copy->GetTimeline(), source.GetTimeline());
    // Changing a length and adding a layer in the copy would show up in the source if any part of
    // the timeline were shared.
    copy->timeline->layers[0]->keyFrames[0]->SetLength(7);
    copy->timeline->AddLayer(std::make_unique<CLayer>("more", 1));
    EXPECT_EQ(source.timeline->layers.size(), 1u);
    EXPECT_EQ(source.timeline->GetFrameCount(), 3);
    EXPECT_EQ(inner.GetUsers().size(), 2u) << "the copy's placement shows the same element";
    cloned.reset();
    EXPECT_EQ(inner.GetUsers().size(), 1u);

    std::vector<CElement*> used;
    source.CollectUsedElements(used);
    EXPECT_EQ(used, std::vector<CElement*>{&inner});
    EXPECT_EQ(source.CopyTo(nullptr), -1);
    CElement plain;
    EXPECT_EQ(source.CopyTo(&plain), -1) << "a clip copies only into a clip";
}

TEST(MovieClipElement, SecondClipCodeIsAClip) {
    CMovieClipElement clip;
    clip.typeCode = ElementType::kMovieClip2;
    EXPECT_TRUE(clip.IsKindOf(ElementType::kMovieClip));
    CComponentElement component;
    EXPECT_EQ(component.typeCode, ElementType::kComponent);
    EXPECT_FALSE(component.IsKindOf(ElementType::kMovieClip));
    std::unique_ptr<CElement> copy = component.Clone();
    EXPECT_EQ(copy->typeCode, ElementType::kComponent);
    EXPECT_NE(dynamic_cast<CComponentElement*>(copy.get()), nullptr);
}

TEST(MovieClipElement, WrappingPlacesTheElementAtTheOrigin) {
    CMovieClipElement inner;
    CCxform cxform;
    cxform.alphaMul = 0.5f;
    // The scale and skew of the matrix go to the placement, but the translation (100, 200) is
    // replaced by 0, 0. The mode comes from the colour transform: just alpha differs from
    // identity, hence kAlpha.
    CMovieClipElement wrapper(&inner, CMatrix(2.0f, 3.0f, 0.25f, -0.25f, 100, 200), cxform);
    ASSERT_EQ(wrapper.timeline->layers.size(), 1u);
    const CLayer& layer = *wrapper.timeline->layers[0];
    EXPECT_EQ(layer.name, "Layer 1");
    ASSERT_EQ(layer.keyFrames.size(), 1u);
    EXPECT_EQ(layer.keyFrames[0]->length, 1);
    ASSERT_EQ(layer.keyFrames[0]->placements.size(), 1u);
    const CPlacement& placement = *layer.keyFrames[0]->placements[0];
    EXPECT_EQ(placement.GetElement(), &inner);
    const CMatrix& m = placement.GetFrame(0)->matrix;
    EXPECT_EQ(m.translateX, 0);
    EXPECT_EQ(m.translateY, 0);
    EXPECT_EQ(m.scaleX, 2.0f);
    EXPECT_EQ(m.rotateSkew1, -0.25f);
    EXPECT_EQ(placement.GetFrame(0)->cxform.alphaMul, 0.5f);
    EXPECT_EQ(placement.cxformMode, CPlacement::kAlpha);
}

TEST(MovieClipElement, FindInitBlockLooksAtMarkedStoredBlocks) {
    CMovieClipElement clip;
    EXPECT_EQ(clip.FindInitBlock(), nullptr);
    clip.timeline->initActions = std::make_unique<CActionElement>();
    // The last value of a block is its init marker. This block is marked but compiled, and the
    // stored one below is unmarked, so neither is found.
    clip.timeline->initActions->compiledBlocks.push_back({{0x01}, 0, 0, true});
    clip.timeline->initActions->storedBlocks.push_back({{0x02}, 0, 0, false});
    EXPECT_EQ(clip.FindInitBlock(), nullptr);
    clip.timeline->initActions->storedBlocks.push_back({{0x03}, 0, 0, true});
    ASSERT_NE(clip.FindInitBlock(), nullptr);
    EXPECT_EQ(clip.FindInitBlock()->code[0], 0x03);
}

}  // namespace
