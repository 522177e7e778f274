/*
 * Checks how library elements gain and lose the display content that the stage draws. The tests
 * build elements in memory, call EnsureElementOutline or BuildElementOutline, and read the result
 * back through CStagePos: child groups, bounds, matrix, colour transform and owner. Images are the
 * exception, as their content is a reference-counted bitmap. Content is released with
 * FreeElementOutline, mostly through the Held guard, before the element itself goes. The last
 * tests go through a CLibrary, where installed hooks build the content on load and free it on
 * deletion.
 */
#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/editor/stage/element_refs.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include <memory>
#include <vector>

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/editor/shape_tag_encoder.h"
#include "Tessel/editor/stage/style_conversions.h"
#include "Tessel/model/elements/button_element.h"
#include "Tessel/model/elements/font_element.h"
#include "Tessel/model/elements/image_element.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/serialize_context.h"
#include "Tessel/model/elements/shape_element.h"
#include "Tessel/model/elements/sound_element.h"
#include "Tessel/model/elements/text_element.h"
#include "Tessel/model/elements/timeline.h"
#include "Tessel/model/elements/video_element.h"

namespace {

// Frees the element's content when the test ends.
struct Held {
    // Not owned. Declare the guard after the element, so that reverse destruction order frees the
    // content while the element still exists.
    CElement* element;
    ~Held() { FreeElementOutline(element); }
};

// Returns a closed square from (0, 0) to (size, size) with an opaque blue fill. It has no display
// content until an outline is built for it or for something that contains it.
std::unique_ptr<CShapeElement> SquareShape(int32_t size) {
    auto shape = std::make_unique<CShapeElement>();
    auto fill = std::make_unique<CFillStyle>(CFillStyle::kSolid);
    fill->color = CRGBA(0, 0, 255, 255);
    shape->fillStyles.push_back(std::move(fill));
    auto move = std::make_unique<CStyleChangeRecord>();
    move->hasMoveTo = move->hasFillStyle1 = 1;
    // Fill indices count from 1, so this selects the style just pushed at fillStyles[0].
    move->fillStyle1 = 1;
    shape->AddRecord(std::move(move));
    // Edges are relative steps. For size 100 the pen visits (100, 0), (100, 100), (0, 100) and
    // returns to (0, 0), so the four steps sum to zero and the outline closes.
    shape->AddRecord(std::make_unique<CStraightEdgeRecord>(size, 0));
    shape->AddRecord(std::make_unique<CStraightEdgeRecord>(0, size));
    shape->AddRecord(std::make_unique<CStraightEdgeRecord>(-size, 0));
    shape->AddRecord(std::make_unique<CStraightEdgeRecord>(0, -size));
    // Set by hand, so it has to be kept in agreement with the edges above.
    shape->bounds = CElementRect{0, 0, size, size};
    return shape;
}

// Counts direct children only: the walk moves from sibling to sibling and does not descend, so a
// clip placed inside a clip counts as one.
int CountChildren(CStagePos group) {
    int n = 0;
    for (CStagePos c = group.GetGroupsBegin(); c != group.GetGroupsEnd(); ++c) ++n;
    return n;
}

TEST(ElementOutline, KindsWithoutAPictureShowAMagentaBoxWithDiagonals) {
    CFontElement font;
    CSoundElement sound;
    for (CElement* element : std::vector<CElement*>{&font, &sound}) {
        EnsureElementOutline(element);
        // Scoped to the loop body, so the content is freed at the end of each pass, before the
        // check after the loop.
        Held held{element};
        CStagePos outline = GetElementOutline(element);
        ASSERT_TRUE(outline.IsValid());
        EXPECT_TRUE(outline.GetContentFlags() & kContentOutline);
        CTwipsRect bounds;
        outline.GetBounds(bounds);
        // 2000 twips are 100 pixels at 20 twips per pixel.
        EXPECT_EQ(bounds.Width(), 2000);
        EXPECT_EQ(bounds.Height(), 2000);
        COutlineGroup* group = outline.GetGroupsBegin().Group();
        // The four corners are shared by six edges: four sides and two diagonals.
        EXPECT_EQ(group->vertices.size(), 4u);
        EXPECT_EQ(group->EdgeCount(), 6);
        ASSERT_EQ(group->lineStyles.GetCount(), 1);
        // Style lists are indexed from 1, so GetAt(1) is the first and here the sole line style.
        EXPECT_EQ(group->lineStyles.GetAt(1)->GetWidth(), 4);
        EXPECT_EQ(group->lineStyles.GetAt(1)->GetColor(), kPlaceholderColor);
        EXPECT_EQ(group->fillStyles.GetCount(), 0);
    }
    // The guard has already run for the font, so its pointer must have been reset and not merely
    // released.
    EXPECT_EQ(font.displayObject, nullptr);
}

// The build consumes the encoded bytes, so the parsed drawing has to end up in the records.
// Otherwise a later build or save would find neither form of the shape.
TEST(ElementOutline, ShapeFromRawDataIsParsedOnceAndStoredBackIntoRecords) {
    shape_tag::Shape tag;
    tag.code = 2;
    tag.xmin = 0, tag.xmax = 1000, tag.ymin = 0, tag.ymax = 1000;
    shape_tag::Fill fill;
    // Packed as alpha, red, green, blue: 0xFF112233 is expected back as CRGBA(0x11, 0x22, 0x33,
    // 0xFF).
    fill.color = 0xFF112233u;
    tag.fills = {fill};
    shape_tag::Record move;
    move.kind = shape_tag::kStyle;
    move.flags = 1 | 4;
    move.fill1 = 1;
    shape_tag::Record edge;
    edge.kind = shape_tag::kLine;
    edge.dx = 1000;
    // Copies the kind and the zero dy, then reverses dx, so the path runs 1000 twips out and the
    // same way back. Two straight edges are therefore expected later.
    shape_tag::Record back = edge;
    back.dx = -1000;
    tag.records = {move, edge, back};
    const std::vector<uint8_t> bytes = shape_tag::Encode(tag);

    CShapeElement shape;
    shape.SetRawData(bytes.data(), static_cast<int32_t>(bytes.size()));
    BuildElementOutline(nullptr, &shape);
    Held held{&shape};
    EXPECT_EQ(shape.GetRawDataLength(), 0);
    ASSERT_TRUE(GetElementOutline(&shape).IsValid());
    // With the raw data gone, the records already hold the drawing.
    EXPECT_FALSE(shape.records.empty());

    // Runs after the raw bytes are gone, so the colour, edges and bounds checked below can only
    // come from what the build stored in the shape.
    NormalizeLoadedShape(&shape);
    ASSERT_EQ(shape.fillStyles.size(), 1u);
    EXPECT_EQ(shape.fillStyles[0]->color, CRGBA(0x11, 0x22, 0x33, 0xFF));
    int edges = 0;
    // The comparison adds 1 for a straight edge and 0 for other records, which leaves the style
    // change out of the count.
    for (const auto& r : shape.records) edges += r->kind == CShapeRecord::kStraightEdge;
    EXPECT_EQ(edges, 2);
    EXPECT_EQ(shape.bounds.right, 1000);
}

TEST(ElementOutline, MovieClipShowsFrameZeroInStackingOrderWithTheUnionOfBounds) {
    auto small = SquareShape(100);
    auto large = SquareShape(400);
    // The placed shapes get their content first, so the clip's children can be compared with it
    // below.
    EnsureElementOutline(small.get());
    EnsureElementOutline(large.get());
    Held heldSmall{small.get()}, heldLarge{large.get()};

    CMovieClipElement clip;
    auto layer = std::make_unique<CLayer>("Layer 1", 1);
    CMatrix moved;
    // Moves the small square to 1000..1100 horizontally, clear of the large one at 0..400, so that
    // both contribute to the union of the bounds.
    moved.translateX = 1000;
    CCxform half;
    half.alphaMul = 0.5f;
    layer->keyFrames[0]->AddPlacement(small.get(), moved, half, 0);
    layer->keyFrames[0]->AddPlacement(large.get(), CMatrix(), CCxform(), 0);
    clip.timeline->AddLayer(std::move(layer));

    EnsureElementOutline(&clip);
    Held heldClip{&clip};
    CStagePos group = GetElementOutline(&clip);
    ASSERT_TRUE(group.IsValid());
    ASSERT_EQ(CountChildren(group), 2);
    // Children follow the key frame's placements, bottom first.
    const auto& placements = clip.timeline->layers[0]->keyFrames[0]->placements;
    CStagePos first = group.GetGroupsBegin();
    // Each child names its placement as owner, which is the way back from a stage object to the
    // model.
    EXPECT_EQ(first.GetOwner(), placements[0].get());
    EXPECT_EQ(first.Next().GetOwner(), placements[1].get());
    // The test does not assume where AddPlacement inserts. With two children, if the first is not
    // the small square, the next one is.
    if (placements[0]->GetElement() != small.get()) first = first.Next();
    // The clip refers to the shape's own content and does not build a second drawing for it.
    EXPECT_EQ(first.Content(), GetElementOutline(small.get()).Content());
    CAffineMatrix m;
    first.GetMatrix(m);
    EXPECT_EQ(m.tx, 1000);
    CFixedCxform c;
    first.GetCxform(c);
    // The fixed-point transform uses 65536 for 1.0, so an alpha factor of 0.5 becomes 32768.
    EXPECT_EQ(c.aMul, 32768);
    EXPECT_EQ(clip.bounds.left, 0);
    // The small square ends at 1000 + 100 = 1100 and the large one at 400, so the union runs from
    // 0 to 1100. Its bottom is the larger height, 400.
    EXPECT_EQ(clip.bounds.right, 1100);
    EXPECT_EQ(clip.bounds.bottom, 400);

    // Rebuilding replaces the children instead of adding to them.
    UpdateElementBounds(&clip);
    EXPECT_EQ(CountChildren(group), 2);
}

// A mask only clips in the movie: a clip's picture leaves out the masking
// placements (a mask layer's, or one with a clip depth, as an imported
// clipping placement has), so that the masked content shows.
TEST(ElementOutline, MovieClipLeavesOutItsMasks) {
    auto content = SquareShape(100);
    // Much larger than the content, so a mask that slipped into the picture would also push the
    // clip's right bound from 100 to 4000.
    auto cover = SquareShape(4000);
    EnsureElementOutline(content.get());
    EnsureElementOutline(cover.get());
    Held heldContent{content.get()}, heldCover{cover.get()};
    // Each pass marks the covering placement as a mask in one way only: through its layer's flag,
    // or through its own clip depth with the layer flag off.
    for (bool byLayer : {true, false}) {
        SCOPED_TRACE(byLayer ? "mask layer" : "clip depth");
        CMovieClipElement clip;
        auto mask = std::make_unique<CLayer>("Mask Layer 1", 1);
        mask->mask = byLayer ? 1 : 0;
        CPlacement* covering = mask->keyFrames[0]->AddPlacement(cover.get(), CMatrix(), CCxform(), 0);
        if (!byLayer) covering->clipDepth = 3;
        auto masked = std::make_unique<CLayer>("Masked Layer 2 - 1", 1);
        masked->masked = 1;
        masked->keyFrames[0]->AddPlacement(content.get(), CMatrix(), CCxform(), 0);
        clip.timeline->AddLayer(std::move(mask));
        clip.timeline->AddLayer(std::move(masked));
        EnsureElementOutline(&clip);
        // The clip lives for one pass, so its content is freed here, while that of the two shapes
        // serves both passes.
        Held heldClip{&clip};
        ASSERT_EQ(CountChildren(GetElementOutline(&clip)), 1);
        EXPECT_EQ(GetElementOutline(&clip).GetGroupsBegin().Content(), GetElementOutline(content.get()).Content());
        EXPECT_EQ(clip.bounds.right, 100);
    }
}

TEST(ElementOutline, ClipThatPlacesItselfEndsTheRebuild) {
    CMovieClipElement clip;
    auto layer = std::make_unique<CLayer>("Layer 1", 1);
    // The clip is now reachable from its own key frame. A rebuild that followed every placement
    // without noticing this would recurse without end.
    layer->keyFrames[0]->AddPlacement(&clip, CMatrix(), CCxform(), 0);
    clip.timeline->AddLayer(std::move(layer));
    EnsureElementOutline(&clip);
    Held held{&clip};
    ASSERT_TRUE(GetElementOutline(&clip).IsValid());
    // The placement of itself shows nothing, so the display tree has no cycle.
    EXPECT_EQ(CountChildren(GetElementOutline(&clip)), 0);
}

// Clips placing the next one twice, twenty deep: each is rebuilt once.
TEST(ElementOutline, DeeplyNestedClipsAreRebuiltOncePerUpdate) {
    auto leaf = SquareShape(10);
    EnsureElementOutline(leaf.get());
    std::vector<std::unique_ptr<CMovieClipElement>> clips;
    // The element that the next clip places: first the leaf, then the clip made in the previous
    // pass.
    CElement* placed = leaf.get();
    for (int i = 0; i < 20; ++i) {
        auto clip = std::make_unique<CMovieClipElement>();
        auto layer = std::make_unique<CLayer>("Layer 1", 1);
        layer->keyFrames[0]->AddPlacement(placed, CMatrix(), CCxform(), 0);
        layer->keyFrames[0]->AddPlacement(placed, CMatrix(), CCxform(), 0);
        clip->timeline->AddLayer(std::move(layer));
        placed = clip.get();
        clips.push_back(std::move(clip));
    }
    // Following each placement separately would rebuild 1 + 2 + 4 + ... + 2^19 = 1,048,575 clips
    // instead of 20. Only the outermost clip is requested, so the inner ones are built by this one
    // call.
    EnsureElementOutline(clips.back().get());
    EXPECT_EQ(CountChildren(GetElementOutline(clips.back().get())), 2);
    // The leaf's width of 10 has to come up through all twenty levels.
    EXPECT_EQ(clips.back()->bounds.right, 10);
    // Outermost first, so a container lets go of its children before their own content is freed,
    // as the Held guards do in the other tests.
    for (auto it = clips.rbegin(); it != clips.rend(); ++it) FreeElementOutline(it->get());
    FreeElementOutline(leaf.get());
}

// One button with at most one state filled, and the picture expected for it.
struct ButtonCase {
    const char* name;
    int frameWithShape;  // -1: none
    // Whether the child is expected to be recoloured, as happens when a state other than up stands
    // in for an empty up frame.
    bool green;
    int children;
};

class ButtonOutline : public ::testing::TestWithParam<ButtonCase> {};

// An up frame with content is shown in its own colours. Without it, another state with content is
// shown in flat green, and a button with no content still gets a valid but empty group.
TEST_P(ButtonOutline, ShowsUpFrameOrTheFirstOtherStateInGreen) {
    const ButtonCase c = GetParam();
    auto shape = SquareShape(200);
    EnsureElementOutline(shape.get());
    Held heldShape{shape.get()};
    CButtonElement button;
    if (c.frameWithShape >= 0) {
        // A new button already has key frames for its states, so the shape is added to an existing
        // one.
        CKeyFrame* key = button.timeline->layers[0]->FindKeyFrame(c.frameWithShape);
        ASSERT_NE(key, nullptr);
        key->AddPlacement(shape.get(), CMatrix(), CCxform(), 0);
    }
    EnsureElementOutline(&button);
    Held held{&button};
    CStagePos group = GetElementOutline(&button);
    ASSERT_TRUE(group.IsValid());
    ASSERT_EQ(CountChildren(group), c.children);
    // An empty group has no child whose colour transform could be read.
    if (c.children == 0) return;
    CFixedCxform cx;
    group.GetGroupsBegin().GetCxform(cx);
    // With a multiplier of 0 the shape's own value drops out and the added constant remains. The
    // constants are 16.16 fixed point, so 150 << 16 adds 150 to green and 50 << 16 adds 50 to blue
    // and alpha.
    if (c.green) {
        EXPECT_EQ(cx.aMul, 0);
        EXPECT_EQ(cx.gMul, 0);
        EXPECT_EQ(cx.aAdd, 50 << 16);
        EXPECT_EQ(cx.rAdd, 0);
        EXPECT_EQ(cx.gAdd, 150 << 16);
        EXPECT_EQ(cx.bAdd, 50 << 16);
    } else {
        // 65536 is a factor of 1.0: the shape keeps its own alpha and gains no green.
        EXPECT_EQ(cx.aMul, 65536);
        EXPECT_EQ(cx.gAdd, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(States, ButtonOutline,
                         ::testing::Values(ButtonCase{"up", CButtonElement::kUpFrame, false, 1},
                                           ButtonCase{"hit", CButtonElement::kHitFrame, true, 1},
                                           ButtonCase{"over", CButtonElement::kOverFrame, true, 1},
                                           ButtonCase{"none", -1, false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ElementOutline, MorphShapePartsEachHoldTheirOwnGroup) {
    CMorphShapeElement morph;
    morph.startShape = SquareShape(100);
    morph.endShape = SquareShape(300);
    EnsureElementOutline(&morph);
    ASSERT_NE(morph.startShape->displayObject, nullptr);
    ASSERT_NE(morph.endShape->displayObject, nullptr);
    // The morph shares the start shape's pointer and has no third group of its own. Freeing must
    // therefore release that group once and clear all three pointers.
    EXPECT_EQ(morph.displayObject, morph.startShape->displayObject);
    CTwipsRect end;
    CStagePos(morph.endShape->displayObject).GetBounds(end);
    // The start shape is 100 wide, so 300 shows that the end shape was not given the start's
    // group.
    EXPECT_EQ(end.Width(), 300);
    FreeElementOutline(&morph);
    EXPECT_EQ(morph.displayObject, nullptr);
    EXPECT_EQ(morph.startShape->displayObject, nullptr);
    EXPECT_EQ(morph.endShape->displayObject, nullptr);
}

TEST(ElementOutline, VideoWithoutFramesShowsAPlaceholderOfItsSize) {
    CVideoElement video;
    video.width = 32;
    video.height = 24;
    EnsureElementOutline(&video);
    Held held{&video};
    CStagePos group = GetElementOutline(&video);
    ASSERT_TRUE(group.IsValid());
    ASSERT_EQ(CountChildren(group), 1);
    CTwipsRect bounds;
    group.GetBounds(bounds);
    // Video sizes are in pixels and bounds in twips: 32 * 20 = 640 and 24 * 20 = 480.
    EXPECT_EQ(bounds.Width(), 640);
    EXPECT_EQ(bounds.Height(), 480);
    EXPECT_EQ(video.bounds, (CElementRect{0, 0, 640, 480}));
}

TEST(ElementOutline, TextShowsItsBoxInsetByTwentyTwips) {
    CTextElement text;
    text.bounds = CElementRect{0, 0, 2000, 400};
    text.textKind = 2;
    text.editText.SetBorder(true);
    EnsureElementOutline(&text);
    Held held{&text};
    CStagePos group = GetElementOutline(&text);
    ASSERT_EQ(CountChildren(group), 1);
    CStagePos frame = group.GetGroupsBegin();
    CTwipsRect local;
    frame.GetBounds(local);
    // Centred on its origin; the matrix carries the box's centre.
    CAffineMatrix m;
    frame.GetMatrix(m);
    // The centre of a box from (0, 0) to (2000, 400) is (1000, 200).
    EXPECT_EQ(m.tx, 1000);
    EXPECT_EQ(m.ty, 200);
    // The styles sit one level below the frame, in the group that holds its geometry.
    COutlineGroup* styles = frame.GetGroupsBegin().Group();
    ASSERT_EQ(styles->lineStyles.GetCount(), 1);
    EXPECT_EQ(styles->lineStyles.GetAt(1)->GetWidth(), 20);
    ASSERT_EQ(styles->fillStyles.GetCount(), 1);
    // The inset applies to the drawn frame only; the element's own box must not shrink with it.
    EXPECT_EQ(text.bounds, (CElementRect{0, 0, 2000, 400}));
}

// A text's box read from a file may reach the ends of the int32 range (the
// element-content fuzzer found one): the frame inside it is built without
// overflowing and the box is kept.
TEST(ElementOutline, TextBoxesAtTheEndsOfTheRangeGetAFrame) {
    constexpr std::int32_t kMin = INT32_MIN, kMax = INT32_MAX;
    // In turn: a box whose width of 2^32 - 1 does not fit in int32, one of zero width next to the
    // minimum, an inverted one with right below left, and one only 5 twips high, less than a
    // single inset of 20, ending at the maximum.
    const CElementRect boxes[] = {
        {kMin, kMin, kMax, kMax},
        {kMin + 1, 0, kMin + 1, 10},
        {kMax, kMax, kMin + 1, kMin + 1},
        {-10, kMax - 5, 10, kMax},
    };
    for (const CElementRect& box : boxes)
        for (const bool border : {false, true}) {
            // Names the box and border setting in a failure message, since all eight combinations
            // share the same checks.
            SCOPED_TRACE(::testing::Message() << box.left << " " << box.top << " " << box.right << " " << box.bottom
                                              << (border ? " with border" : ""));
            CTextElement text;
            text.bounds = box;
            text.textKind = 2;
            text.editText.SetBorder(border);
            EnsureElementOutline(&text);
            Held held{&text};
            EXPECT_EQ(CountChildren(GetElementOutline(&text)), 1);
            EXPECT_EQ(text.bounds, box);
        }
}

TEST(ElementOutline, ImageHoldsItsBitmapLinkedBothWays) {
    CImageElement image;
    EnsureElementOutline(&image);
    // displayObject holds a bitmap for images and a stage object for other kinds, so this cast is
    // right for images only.
    auto* bitmap = static_cast<CRenderBitmap*>(image.displayObject);
    ASSERT_NE(bitmap, nullptr);
    // The image holds the one reference; the link from the bitmap back to the image adds none.
    EXPECT_EQ(bitmap->GetRefCount(), 1);
    EXPECT_EQ(FindImageForBitmap(bitmap), &image);
    // There is no stage object to return, although the image does have content.
    EXPECT_FALSE(GetElementOutline(&image).IsSet());
    // A second build keeps the bitmap it has.
    BuildElementOutline(nullptr, &image);
    EXPECT_EQ(image.displayObject, bitmap);
    FreeElementOutline(&image);
    EXPECT_EQ(image.displayObject, nullptr);
    EXPECT_EQ(FindImageForBitmap(bitmap), nullptr);
}

// A morph's bytes survive both building and freeing, unlike a plain shape's, which the build
// consumes and the free drops.
TEST(ElementOutline, FreeKeepsTheRawDataThatTheExportWrites) {
    CMorphShapeElement morph;
    morph.startShape = SquareShape(10);
    morph.endShape = SquareShape(20);
    const std::uint8_t body[4] = {1, 0, 9, 9};
    morph.SetRawData(body, 4);
    EnsureElementOutline(&morph);
    FreeElementOutline(&morph);
    EXPECT_EQ(morph.GetRawDataLength(), 4);
}

TEST(ElementOutline, FreeDropsTheRawDataOfShapes) {
    auto shape = SquareShape(10);
    EnsureElementOutline(shape.get());
    const std::uint8_t junk[3] = {1, 2, 3};
    // Attached after the build, so the build cannot have consumed these bytes and it is the free
    // that has to clear them.
    shape->SetRawData(junk, 3);
    FreeElementOutline(shape.get());
    EXPECT_EQ(shape->displayObject, nullptr);
    EXPECT_EQ(shape->GetRawDataLength(), 0);
}

TEST(InstallLibraryHooks, FillsAllSixHooks) {
    CLibrary library;
    InstallLibraryHooks(&library);
    EXPECT_NE(library.hooks.afterAdd, nullptr);
    EXPECT_NE(library.hooks.beforeDelete, nullptr);
    EXPECT_NE(library.hooks.bounds, nullptr);
    EXPECT_NE(library.hooks.afterLoad, nullptr);
    ASSERT_NE(library.hooks.createText, nullptr);
    // The hook hands over a new element, which the caller must own and delete.
    std::unique_ptr<CElement> text(library.hooks.createText());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->typeCode, ElementType::kText);
    ASSERT_NE(library.hooks.create601, nullptr);
    // This hook is installed but makes nothing, so code calling it has to accept null.
    EXPECT_EQ(library.hooks.create601(), nullptr);
}

// Elements of a hooked library get their content when the library loads
// them and lose it when the library deletes them.
TEST(InstallLibraryHooks, LoadedElementsGetContentThatTheLibraryFrees) {
    CLibrary source;
    // This library has no hooks, so the shape is saved without display content and the loaded copy
    // must get its own.
    source.Add(SquareShape(50), true);
    CByteWriter writer;
    source.Save(writer);
    // The size is known only after Save, and the buffer must have that size before Flatten copies
    // into it.
    std::vector<std::uint8_t> bytes(writer.GetSize());
    writer.Flatten(bytes.data());

    // The context is a shared instance: the versions must be set before Load, and they stay set
    // after this test.
    CSerializeContext* context = CSerializeContext::Instance();
    context->majorVersion = 2;
    context->minorVersion = 60;
    CLibrary loaded;
    // Must come before Load, as the hooks are what give the loaded elements their content.
    InstallLibraryHooks(&loaded);
    CByteReader reader;
    reader.SetData(bytes.size(), bytes.data());
    loaded.Load(reader);
    ASSERT_EQ(loaded.elements.size(), 1u);
    EXPECT_TRUE(GetElementOutline(loaded.elements[0].get()).IsValid());
    // The library's destructor frees the content (the sanitizer build checks
    // that nothing leaks).
}

// A font the library makes on demand, as a text naming a missing face makes
// it while the library loads, has content like every loaded element.
TEST(InstallLibraryHooks, FontsMadeOnDemandGetContent) {
    CLibrary library;
    InstallLibraryHooks(&library);
    CFontElement* font = library.FindOrCreateFont("Sans", true, false);
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(HasElementOutline(font));
    // The same name and style flags must find the existing font, not add a second one.
    EXPECT_EQ(library.FindOrCreateFont("Sans", true, false), font);
}

}  // namespace
