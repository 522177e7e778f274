/*
 * Checks the links between elements or instances and what the stage shows for them, and that
 * building, moving and freeing content keeps both ends in step. A table of factories sends a fresh
 * element of each listed kind through the same cycle of build, repeated build, free and rebuild.
 * The other tests cover the rules for groups, a bitmap that changes image, the shape made from an
 * image, and unlinking an instance. Reference counts and null pointers show whether an old link
 * was really dropped.
 */
#include "Tessel/editor/stage/element_refs.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/elements/button_element.h"
#include "Tessel/model/elements/font_element.h"
#include "Tessel/model/elements/image_element.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/shape_element.h"
#include "Tessel/model/elements/sound_element.h"
#include "Tessel/model/elements/text_element.h"
#include "Tessel/model/elements/timeline.h"
#include "Tessel/model/elements/video_element.h"
#include "Tessel/swf/render/render_paint.h"

namespace {

// Meets all the conditions of IsGroupElement at once: a single layer one frame long, the isGroup
// mark and the timeline's group flag. Tests break one of them at a time.
std::unique_ptr<CMovieClipElement> GroupClip() {
    auto clip = std::make_unique<CMovieClipElement>();
    clip->timeline->AddLayer(std::make_unique<CLayer>("Layer 1", 1));
    clip->isGroup = true;
    clip->timeline->flags = CTimeline::kGroupTimeline;
    return clip;
}

struct KindCase {
    const char* name;
    // A factory, not an element, because the case table is copied and each run needs a fresh
    // element of its own.
    std::function<std::unique_ptr<CElement>()> make;
    bool hasStageObject;  // images hold a bitmap instead
    // The expected answer of IsGroupElement.
    bool group;
};

std::vector<KindCase> Kinds() {
    return {
        {"shape", [] { return std::make_unique<CShapeElement>(); }, true, false},
        {"text", [] { return std::make_unique<CTextElement>(); }, true, false},
        {"button", [] { return std::make_unique<CButtonElement>(); }, true, false},
        {"clip", [] { return std::make_unique<CMovieClipElement>(); }, true, false},
        {"group", [] { return std::unique_ptr<CElement>(GroupClip()); }, true, true},
        {"morph",
         [] {
             // Both parts are supplied, since a morph's content is built on its start and end
             // shapes.
             auto m = std::make_unique<CMorphShapeElement>();
             m->startShape = std::make_unique<CShapeElement>();
             m->endShape = std::make_unique<CShapeElement>();
             return std::unique_ptr<CElement>(std::move(m));
         },
         true, false},
        {"video", [] { return std::make_unique<CVideoElement>(); }, true, false},
        {"component", [] { return std::make_unique<CComponentElement>(); }, true, false},
        {"font", [] { return std::make_unique<CFontElement>(); }, true, false},
        {"sound", [] { return std::make_unique<CSoundElement>(); }, true, false},
        {"image", [] { return std::make_unique<CImageElement>(); }, false, false},
    };
}

class ElementKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(ElementKinds, OutlineIsBuiltOnceFreedAndBuiltAgain) {
    const KindCase& c = GetParam();
    std::unique_ptr<CElement> element = c.make();
    EXPECT_FALSE(HasElementOutline(element.get()));
    EXPECT_EQ(GetRefElementOutline(element.get()), nullptr);

    EnsureElementOutline(element.get());
    ASSERT_TRUE(HasElementOutline(element.get()));
    // Kept to show that the second call returns the same content and does not rebuild it.
    void* built = GetRefElementOutline(element.get());
    const CElementRect bounds = element->bounds;
    CStagePos ref;
    // False for images even though they have content, so HasElementOutline is the test that works
    // for all the kinds here.
    EXPECT_EQ(GetElementOutlineRef(ref, element.get()).IsValid(), c.hasStageObject);

    // A second call leaves content and bounds alone.
    EnsureElementOutline(element.get());
    EXPECT_EQ(GetRefElementOutline(element.get()), built);
    EXPECT_EQ(element->bounds, bounds);

    FreeElementOutline(element.get());
    EXPECT_FALSE(HasElementOutline(element.get()));
    // Freeing must leave the element able to build again. Only presence is checked, as the new
    // content may or may not have the old address.
    EnsureElementOutline(element.get());
    EXPECT_TRUE(HasElementOutline(element.get()));
    FreeElementOutline(element.get());

    // Asked after the content is gone: being a group depends on the element and its timeline, not
    // on what is displayed.
    EXPECT_EQ(IsGroupElement(element.get()), c.group);
}

INSTANTIATE_TEST_SUITE_P(All, ElementKinds, ::testing::ValuesIn(Kinds()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IsGroupElement, EachBrokenConditionMakesItNoGroup) {
    EXPECT_TRUE(IsGroupElement(GroupClip().get()));
    auto twoLayers = GroupClip();
    twoLayers->timeline->AddLayer(std::make_unique<CLayer>("Layer 2", 1));
    EXPECT_FALSE(IsGroupElement(twoLayers.get()));
    auto longer = GroupClip();
    // Still one layer and one key frame, but it now spans two frames.
    longer->timeline->layers[0]->keyFrames[0]->SetLength(2);
    EXPECT_FALSE(IsGroupElement(longer.get()));
    auto notGroup = GroupClip();
    notGroup->isGroup = false;
    EXPECT_FALSE(IsGroupElement(notGroup.get()));
    auto noFlags = GroupClip();
    noFlags->timeline->flags = 0;
    EXPECT_FALSE(IsGroupElement(noFlags.get()));
}

CRenderBitmap* NewBitmap(int w, int h) {
    auto* bitmap = new CRenderBitmap;
    // The cast comes before the multiplication, so the pixel count is computed in size_t and not
    // in int. Each pixel is one packed 32-bit value.
    bitmap->SetBits(std::vector<std::uint32_t>(static_cast<std::size_t>(w) * h, 0xFF336699u), w, h);
    return bitmap;
}

// A bitmap belongs to one image at a time and an image holds one bitmap, so attaching must undo
// the old link on either side.
TEST(AttachElementOutline, MovingABitmapDetachesItsPreviousImage) {
    CImageElement first, second;
    CRef<CRenderBitmap> bitmap(NewBitmap(2, 2));
    AttachElementOutline(&first, bitmap.Get());
    CElement* owner = nullptr;
    EXPECT_EQ(GetBitmapRefElement(owner, bitmap.Get()), &first);
    AttachElementOutline(&second, bitmap.Get());
    EXPECT_EQ(first.displayObject, nullptr);
    EXPECT_EQ(second.displayObject, bitmap.Get());
    EXPECT_EQ(GetBitmapRefElement(owner, bitmap.Get()), &second);
    // A count of 3 would mean that the first image had kept its reference.
    EXPECT_EQ(bitmap->GetRefCount(), 2);  // ours and the image's

    // A second bitmap for the same image detaches the first.
    CRef<CRenderBitmap> other(NewBitmap(1, 1));
    AttachElementOutline(&second, other.Get());
    EXPECT_EQ(GetBitmapRefElement(owner, bitmap.Get()), nullptr);
    // Only the local reference remains once the image has taken the other bitmap.
    EXPECT_EQ(bitmap->GetRefCount(), 1);
    FreeElementOutline(&second);
    EXPECT_EQ(other->GetRefCount(), 1);
}

TEST(MakeImageShapeElement, CentredRectangleOfTwentyTwipsPerPixel) {
    CImageElement image;
    // Without a bitmap there is no size to build from, so the result is null.
    EXPECT_EQ(MakeImageShapeElement(&image), nullptr);
    CRef<CRenderBitmap> bitmap(NewBitmap(100, 50));
    AttachElementOutline(&image, bitmap.Get());
    std::unique_ptr<CShapeElement> shape = MakeImageShapeElement(&image);
    ASSERT_NE(shape, nullptr);
    // 100 pixels * 20 = 2000 twips, centred as -1000..1000; 50 pixels * 20 = 1000, centred as
    // -500..500.
    EXPECT_EQ(shape->bounds, (CElementRect{-1000, -500, 1000, 500}));
    ASSERT_EQ(shape->fillStyles.size(), 1u);
    EXPECT_EQ(shape->fillStyles[0]->type, CFillStyle::kClippedBitmap);
    // The fill points at the image element and not at its bitmap, so the image has to outlive the
    // shape's use of it.
    EXPECT_EQ(shape->fillStyles[0]->bitmap, &image);
    // The shape arrives with its outline already built, so the caller has to free that as well as
    // the image's content.
    EXPECT_TRUE(HasElementOutline(shape.get()));
    FreeElementOutline(shape.get());
    FreeElementOutline(&image);
}

TEST(UnlinkInstanceStageObject, ClearsBothLinksAndIgnoresObjectsWithoutOwner) {
    CInstance instance;
    CStagePos object;
    NewGroupObject(object);
    // The two directions are separate pointers, and the test sets both by hand: object to instance
    // here, instance to object on the next line.
    object.SetOwner(&instance);
    instance.stageObject = object.Get();

    CInstance* found = nullptr;
    EXPECT_EQ(GetSelItemInstance(found, object), &instance);
    CStagePos back;
    EXPECT_EQ(GetInstanceStageObject(back, &instance), object);

    UnlinkInstanceStageObject(object);
    EXPECT_EQ(object.GetOwner(), nullptr);
    EXPECT_EQ(instance.stageObject, nullptr);
    UnlinkInstanceStageObject(object);  // no owner: nothing
    // Unlinking clears the pointers but leaves the object in place, so it still has to be deleted.
    // No root may remain afterwards.
    object.DeleteShape(true, true);
    EXPECT_EQ(GetContextObjectRoot(), nullptr);
}

}  // namespace
