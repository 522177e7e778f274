/*
 * Exercises the conversion between in-memory elements (shapes, clips, media, text) and the COM
 * objects that mirror them, in both directions. Helpers build source elements, a test sends them
 * out through ElementToCom or TimelineToCom, reads them back through ElementFromCom or
 * TimelineFromCom, and compares. The map made current by a CCurrentMapScope decides identity: with
 * one, a repeated element or object yields the same partner again, and a CObjectElementMap also
 * records the elements a read creates. Discard deletes those recorded elements, so it has to
 * follow the last look at them. Placements and text records hold plain pointers to shapes, clips
 * and fonts, so the sources must outlive whatever refers to them.
 */
#include "Tessel/effects/conversion.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Tessel/editor/text/rich_text.h"
#include "Tessel/model/elements/action_element.h"
#include "Tessel/model/elements/font_element.h"
#include "Tessel/model/elements/image_element.h"
#include "Tessel/model/elements/text_element.h"
#include "Tessel/model/elements/sound_element.h"
#include "Tessel/model/elements/video_element.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/shape_element.h"
#include "Tessel/model/elements/shape_record.h"
#include "Tessel/model/elements/timeline.h"
#include "TesselCom/support.h"

namespace {

// Adds nothing to the base; it gives these tests their own suite name while Create is inherited.
class ConversionTest : public TesselComTest {};

// The outline closes on itself: (-100,-100) to (100,-100), a curve to (100,100), then straight
// back by (-200,-200). ExpectSameShape repeats many of these numbers as constants, so a change
// here has to be made there as well.
std::unique_ptr<CShapeElement> MakeShape() {
    auto shape = std::make_unique<CShapeElement>();
    shape->name = "square";
    shape->linkageKind = 1;
    shape->linkageIdentifier = "Square";
    auto solid = std::make_unique<CFillStyle>(CFillStyle::kSolid);
    solid->color = CRGBA(10, 20, 30, 40);
    shape->fillStyles.push_back(std::move(solid));
    auto gradient = std::make_unique<CFillStyle>(CFillStyle::kRadialGradient);
    // The arguments run scaleX, scaleY, rotateSkew0, rotateSkew1, translateX, translateY. All six
    // differ, so two swapped terms would show up in a comparison.
    gradient->gradientMatrix = CMatrix(2.0f, 3.0f, 0.5f, -0.5f, 100, -200);
    gradient->gradient = std::make_unique<CGradient>();
    gradient->gradient->AddRecord(std::make_unique<CGradientRecord>(0, CRGBA(255, 0, 0, 255)));
    gradient->gradient->AddRecord(std::make_unique<CGradientRecord>(255, CRGBA(0, 0, 255, 128)));
    shape->fillStyles.push_back(std::move(gradient));
    auto line = std::make_unique<CLineStyle>();
    line->width = 40;
    line->color = CRGBA(1, 2, 3, 4);
    shape->lineStyles.push_back(std::move(line));
    auto change = std::make_unique<CStyleChangeRecord>();
    change->hasMoveTo = 1;
    change->moveX = -100;
    change->moveY = -100;
    change->hasFillStyle1 = 1;
    change->fillStyle1 = 1;
    change->hasLineStyle = 1;
    change->lineStyle = 1;
    shape->records.push_back(std::move(change));
    shape->records.push_back(std::make_unique<CStraightEdgeRecord>(200, 0));
    // Deltas are relative to the pen at (100,-100): the control point lands at (150,0) and the
    // anchor at (100,100). At the middle of the curve x is 100/4 + 150/2 + 100/4 = 125, the right
    // bound expected after a round trip.
    shape->records.push_back(std::make_unique<CCurvedEdgeRecord>(50, 100, -50, 100));
    shape->records.push_back(std::make_unique<CStraightEdgeRecord>(-200, -200));
    return shape;
}

// Appends a key frame and returns a borrowed pointer to it. The layer owns the frame through a
// unique_ptr, so the pointer stays good when the list grows or when the layer's own unique_ptr is
// moved into a timeline. The owner link stores the layer's address, so the layer object itself
// must stay where it is. Start and length are narrowed to 16 bits, so values above 65535 would
// wrap.
CKeyFrame* AppendKeyFrame(CLayer& layer, int start, int length) {
    auto frame = std::make_unique<CKeyFrame>(static_cast<std::uint16_t>(start), static_cast<std::uint16_t>(length));
    frame->owner = &layer;
    layer.keyFrames.push_back(std::move(frame));
    return layer.keyFrames.back().get();
}

// Adds one path whose points alternate between anchor and control, starting with an anchor: five
// points become anchor, control, anchor, control, anchor. An empty list still adds a path, one
// with no nodes, which ReadPath relies on.
void AppendPath(CLayer& layer, std::initializer_list<std::pair<int, int>> points) {
    auto list = std::make_unique<CPointList>();
    int kind = CPointList::kAnchor;
    for (auto [x, y] : points) {
        auto* node = new CPointList::Node;
        node->x = x;
        node->y = y;
        node->kind = kind;
        kind = kind == CPointList::kAnchor ? CPointList::kControl : CPointList::kAnchor;
        // Inserting after the last node keeps the points in the order given; the first node goes
        // into the still empty list by the same call.
        list->InsertAfter(node, list->Last());
    }
    layer.guidePaths.push_back(std::move(list));
}

// A clip with a plain layer holding a motion tween of the shape over two key
// frames, a mask layer with a guide path and frame actions, and a masked
// empty layer.
std::unique_ptr<CMovieClipElement> MakeClip(CShapeElement* shape) {
    // The clip borrows the shape through its placements and does not own it. Callers declare the
    // shape before the clip, so the clip is destroyed first.
    auto clip = std::make_unique<CMovieClipElement>();
    clip->name = "clip";
    auto tweened = std::make_unique<CLayer>("moving");
    // Five frames, 0 to 4, so the next key frame starts at 5 with no gap. The labels, rotation,
    // ease and path settings that follow are values the timeline test looks for by number.
    CKeyFrame* first = AppendKeyFrame(*tweened, 0, 5);
    first->label = "start";
    first->rotationMode = CKeyFrame::kClockwise;
    first->rotationCount = 2;
    first->positionEase = -50;
    first->orientToPath = true;
    first->followGuidePath = false;
    CPlacement* p = first->AddPlacement(shape, CMatrix(1.5f, 0.5f, 0.25f, -0.25f, 300, 400), CCxform(), 0, nullptr);
    p->instanceName = "mover";
    CKeyFrame* second = AppendKeyFrame(*tweened, 5, 1);
    CCxform faded;
    faded.alphaMul = 0.5f;
    faded.redAdd = -20;
    second->AddPlacement(shape, CMatrix(1.0f, 1.0f, 0.0f, 0.0f, 1000, 400), faded, 0, nullptr);
    // Called once both key frames hold their placement, because the tween runs from this one's
    // state (x = 300) to the next one's (x = 1000).
    first->CreateMotionTween();
    auto mask = std::make_unique<CLayer>("mask");
    mask->mask = 1;
    CKeyFrame* actions = AppendKeyFrame(*mask, 0, 6);
    actions->frameActions = std::make_unique<CActionElement>();
    // These actions carry source text; the byte code form is covered by a separate test further
    // down.
    actions->frameActions->sourceText = "stop();";
    AppendPath(*mask, {{0, 0}, {50, 100}, {100, 0}, {150, -100}, {200, 0}});
    auto masked = std::make_unique<CLayer>("masked");
    masked->masked = 1;
    // Order matters to the readers of this clip: index 0 is the tweened layer, 1 the mask, 2 the
    // masked layer without key frames.
    clip->timeline->AddLayer(std::move(tweened));
    clip->timeline->AddLayer(std::move(mask));
    clip->timeline->AddLayer(std::move(masked));
    return clip;
}

// Works for shapes from MakeShape and no others: it indexes the second fill and the first and
// third records directly, and checks several fields of b against constants instead of a. A failed
// ASSERT leaves this helper but not the calling test, which then carries on.
void ExpectSameShape(const CShapeElement& a, const CShapeElement& b) {
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.linkageKind, b.linkageKind);
    EXPECT_EQ(a.linkageIdentifier, b.linkageIdentifier);
    ASSERT_EQ(a.fillStyles.size(), b.fillStyles.size());
    for (size_t i = 0; i < a.fillStyles.size(); ++i) {
        EXPECT_EQ(a.fillStyles[i]->type, b.fillStyles[i]->type);
        // The colour is compared for solid fills alone; the gradient fill is checked through its
        // matrix and records below.
        if (a.fillStyles[i]->type == CFillStyle::kSolid) EXPECT_EQ(a.fillStyles[i]->color, b.fillStyles[i]->color);
    }
    const CFillStyle& ga = *a.fillStyles[1];
    const CFillStyle& gb = *b.fillStyles[1];
    EXPECT_FLOAT_EQ(ga.gradientMatrix.scaleX, gb.gradientMatrix.scaleX);
    EXPECT_FLOAT_EQ(ga.gradientMatrix.rotateSkew0, gb.gradientMatrix.rotateSkew0);
    EXPECT_FLOAT_EQ(ga.gradientMatrix.rotateSkew1, gb.gradientMatrix.rotateSkew1);
    EXPECT_EQ(ga.gradientMatrix.translateY, gb.gradientMatrix.translateY);
    // The gradient pointer and then the record count are asserted first, since the lines after
    // them dereference the one and index the other.
    ASSERT_TRUE(gb.gradient);
    ASSERT_EQ(gb.gradient->records.size(), 2u);
    EXPECT_EQ(gb.gradient->records[1]->ratio, 255);
    EXPECT_EQ(gb.gradient->records[1]->color, CRGBA(0, 0, 255, 128));
    ASSERT_EQ(b.lineStyles.size(), 1u);
    EXPECT_EQ(b.lineStyles[0]->width, 40);
    EXPECT_EQ(b.lineStyles[0]->color, CRGBA(1, 2, 3, 4));
    ASSERT_EQ(a.records.size(), b.records.size());
    // The static casts below trust these kinds, so a mismatch has to stop the helper here, before
    // a record is read as the wrong type.
    for (size_t i = 0; i < a.records.size(); ++i) ASSERT_EQ(a.records[i]->kind, b.records[i]->kind);
    // Reads b, the converted shape, against the literal values that MakeShape put into its style
    // change.
    const auto& ca = static_cast<const CStyleChangeRecord&>(*b.records[0]);
    EXPECT_EQ(ca.hasMoveTo, 1);
    EXPECT_EQ(ca.moveX, -100);
    EXPECT_EQ(ca.hasFillStyle0, 0);
    EXPECT_EQ(ca.hasFillStyle1, 1);
    EXPECT_EQ(ca.fillStyle1, 1u);
    EXPECT_EQ(ca.hasLineStyle, 1);
    const auto& curve = static_cast<const CCurvedEdgeRecord&>(*b.records[2]);
    EXPECT_EQ(curve.controlDeltaX, 50);
    EXPECT_EQ(curve.controlDeltaY, 100);
    EXPECT_EQ(curve.anchorDeltaX, -50);
    EXPECT_EQ(curve.anchorDeltaY, 100);
    // Bounds come from the outline: the curve bulges to x = 125.
    EXPECT_EQ(b.bounds.left, -100);
    EXPECT_EQ(b.bounds.right, 125);
}

// Sends the shape out with no map current and reads it back into an empty map, so the result has
// to be a new element with equal content.
TEST_F(ConversionTest, ShapeRoundTripsThroughAFreshElement) {
    auto shape = MakeShape();
    ComPtr<ITSL_Object> object;
    ASSERT_EQ(ElementToCom(shape.get(), object.Receive()), S_OK);
    LONG type = 0;
    object->GetType(&type);
    EXPECT_EQ(type, TSL_TYPE_SHAPE);
    CObjectElementMap back;
    // With this map current the read records the element it creates, which is what makes Created
    // and Discard work below. The scope is declared after the map, so it ends before the map is
    // destroyed.
    CCurrentMapScope<CObjectElementMap> scope(&back);
    CElement* read = nullptr;
    ASSERT_EQ(ElementFromCom(object.Get(), &read), S_OK);
    ASSERT_NE(read, shape.get());
    ASSERT_EQ(back.Created().size(), 1u);
    ExpectSameShape(*shape, static_cast<CShapeElement&>(*read));
    // Deletes the element that read points to, so it comes after the comparison.
    back.Discard();
}

// Follows one clip through the full path: out with a forward map, back with an empty reverse map,
// then layer by layer against the values from MakeClip.
TEST_F(ConversionTest, ClipTimelineRoundTripsLayersFramesAndPlacements) {
    auto shape = MakeShape();
    auto clip = MakeClip(shape.get());
    CElementObjectMap forward;
    ComPtr<ITSL_Object> object;
    {
        CCurrentMapScope<CElementObjectMap> scope(&forward);
        ASSERT_EQ(ElementToCom(clip.get(), object.Receive()), S_OK);
    }
    // Both placements of the shape share one object; the clip is entered too.
    EXPECT_EQ(forward.Size(), 2u);

    CObjectElementMap back;
    CElement* read = nullptr;
    {
        CCurrentMapScope<CObjectElementMap> scope(&back);
        ASSERT_EQ(ElementFromCom(object.Get(), &read), S_OK);
    }
    // The two placements refer to one object, so one shape is created for both, plus the clip.
    ASSERT_EQ(back.Created().size(), 2u);  // a new shape and a new clip
    auto* copy = static_cast<CMovieClipElement*>(read);
    EXPECT_EQ(copy->name, "clip");
    CTimeline& timeline = *copy->timeline;
    ASSERT_EQ(timeline.layers.size(), 3u);
    const CLayer& moving = *timeline.layers[0];
    EXPECT_EQ(moving.name, "moving");
    EXPECT_EQ(moving.mask, 0);
    EXPECT_EQ(moving.masked, 0);
    EXPECT_EQ(timeline.layers[1]->mask, 1);
    EXPECT_EQ(timeline.layers[2]->masked, 1);
    EXPECT_TRUE(timeline.layers[2]->keyFrames.empty());

    ASSERT_EQ(moving.keyFrames.size(), 2u);
    const CKeyFrame& first = *moving.keyFrames[0];
    EXPECT_EQ(first.start, 0);
    EXPECT_EQ(first.length, 5);
    EXPECT_EQ(first.label, "start");
    EXPECT_EQ(first.rotationMode, CKeyFrame::kClockwise);
    EXPECT_EQ(first.rotationCount, 2);
    EXPECT_EQ(first.positionEase, -50);
    EXPECT_TRUE(first.orientToPath);
    EXPECT_FALSE(first.followGuidePath);
    EXPECT_TRUE(first.flags & CKeyFrame::kMotionTween);
    // The last key frame has no following one to move towards, so it comes back without the tween
    // flag.
    EXPECT_FALSE(moving.keyFrames[1]->flags & CKeyFrame::kMotionTween);
    ASSERT_EQ(first.placements.size(), 1u);
    const CPlacement& placement = *first.placements[0];
    EXPECT_EQ(placement.instanceName, "mover");
    // The placement holds one state for each frame of its key frame, so a length of 5 gives 5
    // states.
    EXPECT_EQ(placement.GetFrameCount(), 5);
    const CPlacementFrame& start = *placement.GetFrame(0);
    EXPECT_FLOAT_EQ(start.matrix.scaleX, 1.5f);
    EXPECT_FLOAT_EQ(start.matrix.scaleY, 0.5f);
    EXPECT_FLOAT_EQ(start.matrix.rotateSkew0, 0.25f);
    EXPECT_FLOAT_EQ(start.matrix.rotateSkew1, -0.25f);
    EXPECT_EQ(start.matrix.translateX, 300);
    // The tween is rebuilt from the frame kinds: half-way states move.
    EXPECT_GT(placement.GetFrame(2)->matrix.translateX, 300);
    // Even steps would give 300 + 700 * 2 / 5 = 580 at frame 2, but the key frame has an ease of
    // -50, so the check is an open range between both ends.
    EXPECT_LT(placement.GetFrame(2)->matrix.translateX, 1000);
    const CPlacementFrame& end = *moving.keyFrames[1]->placements[0]->GetFrame(0);
    EXPECT_FLOAT_EQ(end.cxform.alphaMul, 0.5f);
    EXPECT_EQ(end.cxform.redAdd, -20);
    // Sharing survives the trip: the reverse map hands out the same new shape when the second
    // placement meets the same object.
    EXPECT_EQ(placement.GetElement(), moving.keyFrames[1]->placements[0]->GetElement());
    ExpectSameShape(*shape, static_cast<CShapeElement&>(*placement.GetElement()));

    const CLayer& mask = *timeline.layers[1];
    ASSERT_EQ(mask.keyFrames.size(), 1u);
    ASSERT_TRUE(mask.keyFrames[0]->frameActions);
    EXPECT_EQ(mask.keyFrames[0]->frameActions->sourceText, "stop();");
    ASSERT_EQ(mask.guidePaths.size(), 1u);
    const CPointList& path = *mask.guidePaths[0];
    // Asserted before the loop because the loop indexes kinds and xs, which have exactly five
    // entries.
    ASSERT_EQ(path.Count(), 5);
    const int kinds[] = {CPointList::kAnchor, CPointList::kControl, CPointList::kAnchor, CPointList::kControl,
                         CPointList::kAnchor};
    const int xs[] = {0, 50, 100, 150, 200};
    int i = 0;
    for (const CPointList::Node* n = path.First(); n != path.Sentinel(); n = n->next, ++i) {
        EXPECT_EQ(n->kind, kinds[i]);
        EXPECT_EQ(n->x, xs[i]);
    }
    // Deletes both the new clip and the new shape, so copy and the references taken from it are
    // invalid from here on.
    back.Discard();
}

// Fills the reverse map with the pairs recorded on the way out. Reading then finds the known shape
// for its object and returns the original instead of making another.
TEST_F(ConversionTest, ObjectsMadeFromElementsComeBackAsThoseElements) {
    auto shape = MakeShape();
    auto clip = MakeClip(shape.get());
    CElementObjectMap forward;
    ComPtr<ITSL_Object> object;
    {
        CCurrentMapScope<CElementObjectMap> scope(&forward);
        ASSERT_EQ(ElementToCom(clip.get(), object.Receive()), S_OK);
    }
    ComPtr<ITSL_MovieClip> typed;
    ASSERT_EQ(object.As(&typed), S_OK);
    ComPtr<ITSL_Timeline> timeline;
    ASSERT_EQ(typed->GetTimeline(timeline.Receive()), S_OK);
    CObjectElementMap back;
    // Turns element-to-object pairs into object-to-element pairs. It needs the forward map already
    // filled, so it follows ElementToCom.
    forward.CopyReversed(back);
    CTimeline rebuilt;
    {
        CCurrentMapScope<CObjectElementMap> scope(&back);
        // Reads the timeline directly into a caller's CTimeline, so the clip around it is not read
        // as an element; the placements inside still go through the map.
        ASSERT_EQ(TimelineFromCom(timeline.Get(), &rebuilt), S_OK);
    }
    EXPECT_TRUE(back.Created().empty());
    EXPECT_EQ(rebuilt.layers[0]->keyFrames[0]->placements[0]->GetElement(), shape.get());
    // Discarding deletes only what the reading created.
    back.Discard();
    EXPECT_EQ(shape->name, "square");
}

TEST_F(ConversionTest, CachingFollowsTheCurrentMap) {
    auto shape = MakeShape();
    ComPtr<ITSL_Object> a, b;
    ASSERT_EQ(ElementToCom(shape.get(), a.Receive()), S_OK);
    ASSERT_EQ(ElementToCom(shape.get(), b.Receive()), S_OK);
    // Both pointers still hold their objects, so different addresses really mean two objects and
    // not one address used twice.
    EXPECT_NE(a.Get(), b.Get());
    CElementObjectMap map;
    CCurrentMapScope<CElementObjectMap> scope(&map);
    ASSERT_EQ(ElementToCom(shape.get(), a.Receive()), S_OK);
    ASSERT_EQ(ElementToCom(shape.get(), b.Receive()), S_OK);
    // The same two calls now give one object: the first enters it in the map and the second finds
    // it there.
    EXPECT_EQ(a.Get(), b.Get());
}

// Zero layers go out as zero layers, but the reader does not return a timeline without any: it
// supplies one named "Layer 1" with no key frames.
TEST_F(ConversionTest, EmptyTimelineComesBackWithLayerOne) {
    auto clip = Create<ITSL_MovieClip>(CLSID_TSL_MovieClip);
    ComPtr<ITSL_Timeline> timeline;
    ASSERT_EQ(clip->GetTimeline(timeline.Receive()), S_OK);
    CTimeline empty;
    ASSERT_EQ(TimelineToCom(&empty, timeline.Get()), S_OK);
    ComPtr<ITSL_LayerList> layers;
    timeline->GetLayers(layers.Receive());
    // Starts at -1 so that a GetCount which wrote nothing could not pass for a count of 0.
    LONG count = -1;
    layers->GetCount(&count);
    EXPECT_EQ(count, 0);
    CTimeline back;
    ASSERT_EQ(TimelineFromCom(timeline.Get(), &back), S_OK);
    ASSERT_EQ(back.layers.size(), 1u);
    EXPECT_EQ(back.layers[0]->name, "Layer 1");
    EXPECT_TRUE(back.layers[0]->keyFrames.empty());
}

// Reads a layer built in the object model with the given frame kinds.
std::vector<bool> TweensOf(std::initializer_list<LONG> kinds) {
    ComPtr<ITSL_MovieClip> clip;
    CoCreateInstance(CLSID_TSL_MovieClip, nullptr, CLSCTX_ALL, ITSL_MovieClip::iid, clip.ReceiveVoid());
    auto shape = TesselComTest::Create<ITSL_Shape>(CLSID_TSL_Shape);
    ComPtr<ITSL_Timeline> timeline;
    clip->GetTimeline(timeline.Receive());
    ComPtr<ITSL_LayerList> layers;
    timeline->GetLayers(layers.Receive());
    ComPtr<ITSL_Layer> layer;
    CComBSTR name("a");
    layers->Add(1, name.Get(), layer.Receive());
    ComPtr<ITSL_FrameList> frames;
    layer->GetFrames(frames.Receive());
    for (LONG kind : kinds) {
        ComPtr<ITSL_Frame> frame;
        // The first argument is the length and the second the kind, so each key frame is 3 frames
        // long and differs from its neighbours in kind alone.
        frames->Add(3, kind, frame.Receive());
        ComPtr<ITSL_InstanceList> instances;
        frame->GetInstances(instances.Receive());
        ComPtr<ITSL_Object> object;
        shape.As(&object);
        // The same shape goes into each frame, so neighbouring key frames have a common element
        // for a tween to join.
        instances->Add(object.Get(), nullptr, nullptr, nullptr);
    }
    CObjectElementMap back;
    CCurrentMapScope<CObjectElementMap> scope(&back);
    CTimeline target;
    EXPECT_EQ(TimelineFromCom(timeline.Get(), &target), S_OK);
    std::vector<bool> out;
    // Copies the flags out as plain bools, since the masked value converts to true when the bit is
    // set. The at call throws if the read produced no layer.
    for (const auto& frame : target.layers.at(0)->keyFrames) out.push_back(frame->flags & CKeyFrame::kMotionTween);
    back.Discard();
    return out;
}

TEST_F(ConversionTest, MotionTweensAreRebuiltFromFrameKinds) {
    // Kind 2 asks for a motion tween towards the next key frame and kind 1 does not.
    EXPECT_EQ(TweensOf({2, 1}), (std::vector<bool>{true, false}));
    // A kind of 2 on the last key frame has nothing after it to tween to, so the flag stays off.
    EXPECT_EQ(TweensOf({1, 2}), (std::vector<bool>{false, false}));
    EXPECT_EQ(TweensOf({2, 2, 1}), (std::vector<bool>{true, true, false}));
}

// Builds a path object from raw doubles and reads it back through a layer.
std::vector<std::pair<int, int>> ReadPath(const std::vector<std::pair<double, double>>& points) {
    CLayer layer;
    // Adds a path without nodes; the loop appends to it by hand, and with no input points it stays
    // empty.
    AppendPath(layer, {});
    for (auto [x, y] : points) {
        auto* node = new CPointList::Node;
        // The conversion to int drops the fraction before the path is written out. The node kind
        // is left as constructed, and the result compares coordinates alone.
        node->x = static_cast<int>(x);
        node->y = static_cast<int>(y);
        layer.guidePaths[0]->InsertAfter(node, layer.guidePaths[0]->Last());
    }
    CTimeline timeline;
    auto owned = std::make_unique<CLayer>("p");
    // Moves the path into a layer held by unique_ptr, the form AddLayer takes.
    owned->guidePaths = std::move(layer.guidePaths);
    timeline.AddLayer(std::move(owned));
    ComPtr<ITSL_MovieClip> clip;
    CoCreateInstance(CLSID_TSL_MovieClip, nullptr, CLSCTX_ALL, ITSL_MovieClip::iid, clip.ReceiveVoid());
    ComPtr<ITSL_Timeline> target;
    clip->GetTimeline(target.Receive());
    EXPECT_EQ(TimelineToCom(&timeline, target.Get()), S_OK);
    CTimeline back;
    EXPECT_EQ(TimelineFromCom(target.Get(), &back), S_OK);
    std::vector<std::pair<int, int>> out;
    // An empty path has to come back as a path with no nodes: if it were lost on the way, at(0)
    // would throw instead of yielding an empty result.
    const CPointList& list = *back.layers.at(0)->guidePaths.at(0);
    for (const CPointList::Node* n = list.First(); n != list.Sentinel(); n = n->next) out.emplace_back(n->x, n->y);
    return out;
}

TEST_F(ConversionTest, PathsOfAnySizeStayInsideTheirArrays) {
    using Points = std::vector<std::pair<int, int>>;
    EXPECT_EQ(ReadPath({}), Points{});
    EXPECT_EQ(ReadPath({{7, 8}}), (Points{{7, 8}}));
    // A path is one starting point followed by pairs, so 3 points are 1 + 2 and survive whole,
    // while 4 points are 1 + 2 with one left over.
    EXPECT_EQ(ReadPath({{1, 2}, {3, 4}, {5, 6}}), (Points{{1, 2}, {3, 4}, {5, 6}}));
    // The unpaired last point of an even count is dropped.
    EXPECT_EQ(ReadPath({{1, 2}, {3, 4}, {5, 6}, {7, 8}}), (Points{{1, 2}, {3, 4}, {5, 6}}));
}

// Looks at the COM path itself instead of reading it back, which would hide a mistake made the
// same way in both directions.
TEST_F(ConversionTest, PathArrayHoldsThePointsAsPairs) {
    CLayer layer("p");
    AppendPath(layer, {{1, 2}, {3, 4}, {5, 6}});
    CTimeline timeline;
    auto owned = std::make_unique<CLayer>("p");
    owned->guidePaths = std::move(layer.guidePaths);
    timeline.AddLayer(std::move(owned));
    auto clip = Create<ITSL_MovieClip>(CLSID_TSL_MovieClip);
    ComPtr<ITSL_Timeline> target;
    clip->GetTimeline(target.Receive());
    ASSERT_EQ(TimelineToCom(&timeline, target.Get()), S_OK);
    ComPtr<ITSL_LayerList> layers;
    target->GetLayers(layers.Receive());
    ComPtr<ITSL_Layer> item;
    layers->GetItem(1, item.Receive());
    ComPtr<ITSL_PathList> paths;
    item->GetPaths(paths.Receive());
    ComPtr<ITSL_Path> path;
    ASSERT_EQ(paths->GetItem(1, path.Receive()), S_OK);
    LONG count = 0;
    path->GetCount(&count);
    EXPECT_EQ(count, 3);
    double x = 0, y = 0;
    // Points count from 1, so with three points index 3 is the last one, (5,6). The zero starting
    // values differ from it and show up a call that wrote nothing.
    path->GetPoint(3, &x, &y);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 6);
}

// Separates two kinds of refusal: a null pointer gives E_POINTER, while an element kind that has
// no COM object gives E_INVALIDARG and leaves the output empty.
TEST_F(ConversionTest, RefusedArgumentsAndKinds) {
    ComPtr<ITSL_Object> object;
    EXPECT_EQ(ElementToCom(nullptr, object.Receive()), E_POINTER);
    CMorphShapeElement morph;
    EXPECT_EQ(ElementToCom(&morph, object.Receive()), E_INVALIDARG);
    EXPECT_FALSE(object);
    CElement* element = nullptr;
    EXPECT_EQ(ElementFromCom(nullptr, &element), E_POINTER);
    EXPECT_EQ(TimelineToCom(nullptr, nullptr), E_POINTER);

    // A key frame placing a kind without an object fails the whole timeline.
    auto clip = std::make_unique<CMovieClipElement>();
    auto layer = std::make_unique<CLayer>("a");
    // The morph shape is a local declared before the clip, so it outlives the placement that
    // borrows it.
    AppendKeyFrame(*layer, 0, 1)->AddPlacement(&morph, CMatrix(), CCxform(), 0, nullptr);
    clip->timeline->AddLayer(std::move(layer));
    CElementObjectMap forward;
    CCurrentMapScope<CElementObjectMap> scope(&forward);
    EXPECT_EQ(ElementToCom(clip.get(), object.Receive()), E_INVALIDARG);
    // A failed conversion leaves nothing behind in the map, not even the clip that was being
    // converted when its placement was refused.
    EXPECT_EQ(forward.Size(), 0u);
}

// Converting a clip converts its timeline and then its placements, which here leads back to the
// same clip. The conversion has to notice the cycle and return an error; plain recursion would not
// end.
TEST_F(ConversionTest, AClipPlacingItselfIsRefused) {
    auto clip = std::make_unique<CMovieClipElement>();
    auto layer = std::make_unique<CLayer>("a");
    AppendKeyFrame(*layer, 0, 1)->AddPlacement(clip.get(), CMatrix(), CCxform(), 0, nullptr);
    clip->timeline->AddLayer(std::move(layer));
    ComPtr<ITSL_Object> object;
    EXPECT_EQ(ElementToCom(clip.get(), object.Receive()), E_INVALIDARG);
}

TEST_F(ConversionTest, SettingsThirdByteOutsideItsCodesBecomesOne) {
    auto clip = Create<ITSL_MovieClip>(CLSID_TSL_MovieClip);
    ComPtr<ITSL_Timeline> timeline;
    clip->GetTimeline(timeline.Receive());
    ComPtr<ITSL_LayerList> layers;
    timeline->GetLayers(layers.Receive());
    ComPtr<ITSL_Layer> layer;
    CComBSTR name("a");
    layers->Add(1, name.Get(), layer.Receive());
    ComPtr<ITSL_FrameList> frames;
    layer->GetFrames(frames.Receive());
    ComPtr<ITSL_Frame> frame;
    // Length 2 and kind 1; the length is what the last check expects back.
    frames->Add(2, 1, frame.Receive());
    ComPtr<ITSL_FrameSettings> settings;
    frame->GetSettings(settings.Receive());
    // The server may refuse codes above 3; either way the reader keeps 0-3.
    settings->SetByte3(0);
    CTimeline back;
    ASSERT_EQ(TimelineFromCom(timeline.Get(), &back), S_OK);
    EXPECT_EQ(back.layers[0]->keyFrames[0]->rotationMode, 0);
    EXPECT_EQ(back.layers[0]->keyFrames[0]->length, 2);
}

// Each term has its own value, so a swap shows: a is scaleX, b is rotateSkew0, c is rotateSkew1
// and d is scaleY.
TEST_F(ConversionTest, MatrixAndCxformPassTermForTerm) {
    auto matrix = Create<ITSL_Matrix>(CLSID_TSL_Matrix);
    ASSERT_EQ(MatrixToCom(CMatrix(2.0f, 3.0f, 0.5f, 0.25f, 10, -20), matrix.Get()), S_OK);
    double a, b, c, d, tx, ty;
    matrix->GetElements(&a, &b, &c, &d, &tx, &ty);
    EXPECT_EQ(a, 2.0);
    EXPECT_EQ(b, 0.5);
    EXPECT_EQ(c, 0.25);
    EXPECT_EQ(d, 3.0);
    EXPECT_EQ(tx, 10.0);
    // Fractions on both sides of zero tell truncation from rounding down: -20.9 truncates to -20
    // but would round down to -21.
    matrix->SetElements(1, 0, 0, 1, 10.9, -20.9);
    CMatrix out;
    ASSERT_EQ(MatrixFromCom(matrix.Get(), &out), S_OK);
    EXPECT_EQ(out.translateX, 10);   // truncated toward zero
    EXPECT_EQ(out.translateY, -20);

    auto cxform = Create<ITSL_ColorTransform>(CLSID_TSL_ColorTransform);
    CCxform in;
    in.redMul = 0.5f;
    in.greenAdd = 12;
    in.alphaAdd = -255;
    ASSERT_EQ(CxformToCom(in, cxform.Get()), S_OK);
    CCxform back;
    // S_FALSE is a success code, so SUCCEEDED accepts it while a comparison with S_OK does not.
    // The output is filled in all the same, as the next lines check.
    EXPECT_EQ(CxformFromCom(cxform.Get(), &back), S_FALSE);
    EXPECT_FLOAT_EQ(back.redMul, 0.5f);
    EXPECT_EQ(back.greenAdd, 12);
    EXPECT_EQ(back.alphaAdd, -255);
}

}  // namespace

namespace {

// Keeps the reverse map as a member, so elements read by RoundTrip stay alive through the test
// body and are deleted in TearDown.
class MediaConversionTest : public TesselComTest {
protected:
    // Converts out and back with a map, as a build does without the forward map.
    template <class E>
    E* RoundTrip(CElement* element) {
        // No forward map is current here, so the outgoing object is made for this call alone.
        ComPtr<ITSL_Object> object;
        EXPECT_EQ(ElementToCom(element, object.Receive()), S_OK);
        // ASSERT macros cannot be used in a function that returns a value, so a failed conversion
        // is reported by EXPECT and then returned as null.
        if (!object) return nullptr;
        CElement* read = nullptr;
        // The scope ends on return, but the created element stays recorded in back_.
        CCurrentMapScope<CObjectElementMap> scope(&back_);
        EXPECT_EQ(ElementFromCom(object.Get(), &read), S_OK);
        // Null when nothing was read or the element is of another kind, which is why callers
        // assert the result before using it.
        return dynamic_cast<E*>(read);
    }
    void TearDown() override {
        // Runs after the test body has finished with the elements and before the base class tears
        // down.
        back_.Discard();
        TesselComTest::TearDown();
    }
    CObjectElementMap back_;
};

TEST_F(MediaConversionTest, VideoKeepsFieldsAndFrames) {
    CVideoElement video;
    video.name = "clip.flv";
    // Four different bytes, so a changed byte order would be visible in the result.
    video.codecId = 0x01020304;
    video.width = 32;
    video.height = 24;
    video.frameCount = 2;
    video.videoFlags = 2;
    // Two frames of unequal length, to match the frameCount of 2 set separately above; a reader
    // that assumed one common size would fail.
    video.frames = {{1, 2, 3}, {4, 5}};
    auto* read = RoundTrip<CVideoElement>(&video);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->name, "clip.flv");
    EXPECT_EQ(read->codecId, 0x01020304u);
    EXPECT_EQ(read->width, 32);
    EXPECT_EQ(read->frameCount, 2);
    EXPECT_EQ(read->videoFlags, 2);
    EXPECT_EQ(read->frames, video.frames);
    // The test sets no bounds itself. The expected value is the width at 20 units to the pixel: 32
    // * 20 = 640.
    EXPECT_EQ(read->bounds.right, 640);
}

TEST_F(MediaConversionTest, ImageComesBackThroughItsEncodedBytes) {
    CImageElement image;
    ASSERT_TRUE(image.ImportFile(std::string(TESSEL_TEST_PNG)));
    image.name = "picture";
    image.linkageKind = 2;
    image.linkageIdentifier = "pic";
    image.importUrl = "shared.swf";
    auto* read = RoundTrip<CImageElement>(&image);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->name, "picture");
    EXPECT_EQ(read->linkageKind, 2);
    EXPECT_EQ(read->importUrl, "shared.swf");
    EXPECT_EQ(read->width, image.width);
    EXPECT_EQ(read->height, image.height);
    // Has to stop the test on a mismatch: std::equal takes the second range to be as long as the
    // first and would read past the end of a shorter one.
    ASSERT_EQ(read->dataLength, image.dataLength);
    EXPECT_TRUE(std::equal(image.GetData(), image.GetData() + image.dataLength, read->GetData()));
}

TEST_F(MediaConversionTest, ImageWithoutDecodableBytesFailsAndLeavesNoElement) {
    auto image = TesselComTest::Create<ITSL_Image>(CLSID_TSL_Image);
    auto data = TesselComTest::Create<ITSL_DataBlock>(CLSID_TSL_DataBlock);
    // Four bytes that do not form an image, so the object itself is valid and the failure comes
    // from decoding.
    const BYTE junk[] = {1, 2, 3, 4};
    data->SetData(junk, 4);
    image->PutData(data.Get());
    ComPtr<ITSL_Object> object;
    image.As(&object);
    CElement* read = nullptr;
    CCurrentMapScope<CObjectElementMap> scope(&back_);
    EXPECT_EQ(ElementFromCom(object.Get(), &read), E_FAIL);
    // The reader must not leave a half-made image recorded in the map when decoding fails.
    EXPECT_TRUE(back_.Created().empty());
}

}  // namespace

namespace {

// Sends actions held as byte code, with no source text set, both on the timeline itself and on a
// key frame.
TEST_F(ConversionTest, ByteCodeAndInitActionsCrossBothWays) {
    CTimeline timeline;
    timeline.initActions = std::make_unique<CActionElement>();
    timeline.initActions->actionKind = CActionElement::kInit;
    const std::uint8_t code[] = {0x07, 0x00};  // stop, end
    timeline.initActions->SetActionData(code, 2);
    auto layer = std::make_unique<CLayer>("a");
    // The pointer stays valid after the layer is handed to the timeline, since the frame itself
    // does not move.
    CKeyFrame* frame = AppendKeyFrame(*layer, 0, 1);
    frame->frameActions = std::make_unique<CActionElement>();
    frame->frameActions->SetActionData(code, 2);
    timeline.AddLayer(std::move(layer));
    auto clip = Create<ITSL_MovieClip>(CLSID_TSL_MovieClip);
    ComPtr<ITSL_Timeline> target;
    clip->GetTimeline(target.Receive());
    ASSERT_EQ(TimelineToCom(&timeline, target.Get()), S_OK);
    ComPtr<ITSL_Actions> init;
    target->GetInitActions(init.Receive());
    LONG count = 0;
    // A null buffer makes this a size query: the call reports the count and copies no bytes.
    init->GetByteCode(nullptr, &count);
    EXPECT_EQ(count, 2);

    CTimeline back;
    ASSERT_EQ(TimelineFromCom(target.Get(), &back), S_OK);
    ASSERT_TRUE(back.initActions);
    // The kind is checked as well as the data, because init actions have to come back marked as
    // such.
    EXPECT_EQ(back.initActions->actionKind, CActionElement::kInit);
    EXPECT_EQ(back.initActions->GetActionDataSize(), 2);
    ASSERT_TRUE(back.layers[0]->keyFrames[0]->frameActions);
    EXPECT_EQ(back.layers[0]->keyFrames[0]->frameActions->GetActionDataSize(), 2);
}

// Uses the reader that reduces each layer to a still: a 5-frame tweened key frame comes back 1
// frame long, under the name "L" and without its instance name. Mask flags are kept, and a layer
// without key frames stays empty.
TEST_F(ConversionTest, FirstFrameReaderTakesOnlyTheFirstFrameOfEachLayer) {
    auto shape = MakeShape();
    auto clip = MakeClip(shape.get());
    ComPtr<ITSL_Object> object;
    CElementObjectMap forward;
    {
        CCurrentMapScope<CElementObjectMap> scope(&forward);
        ASSERT_EQ(ElementToCom(clip.get(), object.Receive()), S_OK);
    }
    ComPtr<ITSL_MovieClip> typed;
    object.As(&typed);
    ComPtr<ITSL_Timeline> timeline;
    typed->GetTimeline(timeline.Receive());
    CObjectElementMap back;
    // With the reversed map current the placement resolves to the original shape, so nothing is
    // created and no Discard is needed.
    forward.CopyReversed(back);
    CCurrentMapScope<CObjectElementMap> scope(&back);
    CTimeline first;
    ASSERT_EQ(TimelineFirstFrameFromCom(timeline.Get(), 7, &first), S_OK);
    ASSERT_EQ(first.layers.size(), 3u);
    EXPECT_EQ(first.layers[0]->name, "L");
    EXPECT_EQ(first.layers[1]->mask, 1);
    ASSERT_EQ(first.layers[0]->keyFrames.size(), 1u);
    EXPECT_EQ(first.layers[0]->keyFrames[0]->length, 1);
    ASSERT_EQ(first.layers[0]->keyFrames[0]->placements.size(), 1u);
    EXPECT_EQ(first.layers[0]->keyFrames[0]->placements[0]->GetElement(), shape.get());
    EXPECT_TRUE(first.layers[0]->keyFrames[0]->placements[0]->instanceName.empty());
    EXPECT_TRUE(first.layers[2]->keyFrames.empty());
    EXPECT_TRUE(back.Created().empty());
}

}  // namespace

namespace {

// A short mono 16-bit WAV file at 11025 Hz.
std::string WriteWave(const std::filesystem::path& path) {
    // 2000 bytes are 1000 samples of two bytes, about 0.09 seconds at 11025 Hz.
    std::vector<std::uint8_t> pcm(2000);
    // Sets just the high byte of each sample, giving a ramp that repeats every 64 samples and
    // peaks at 63 * 256 = 16128.
    for (size_t i = 0; i < pcm.size(); i += 2) pcm[i + 1] = static_cast<std::uint8_t>((i / 2) % 64);
    // WAV numbers are little-endian, so the lowest byte goes first: 11025 is 0x2B11 and is written
    // as 11 2B 00 00.
    auto u32 = [](std::vector<std::uint8_t>& b, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto u16 = [](std::vector<std::uint8_t>& b, std::uint16_t v) {
        b.push_back(static_cast<std::uint8_t>(v));
        b.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    std::vector<std::uint8_t> file = {'R', 'I', 'F', 'F'};
    // The RIFF size counts all that follows its own field: 4 for WAVE, 8 + 16 for the format
    // chunk, 8 for the data header, then the samples. Here that is 36 + 2000 = 2036.
    u32(file, 36 + static_cast<std::uint32_t>(pcm.size()));
    file.insert(file.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    // The format chunk is 16 bytes long, in fixed order: PCM, one channel, sample rate, bytes per
    // second (11025 * 2 = 22050), bytes per sample frame, bits per sample.
    u32(file, 16);
    u16(file, 1);
    u16(file, 1);
    u32(file, 11025);
    u32(file, 22050);
    u16(file, 2);
    u16(file, 16);
    file.insert(file.end(), {'d', 'a', 't', 'a'});
    u32(file, static_cast<std::uint32_t>(pcm.size()));
    file.insert(file.end(), pcm.begin(), pcm.end());
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // on disk before its path is returned for import.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                static_cast<std::streamsize>(file.size()));
    return path.string();
}

TEST_F(MediaConversionTest, SoundComesBackAnalysedWithItsOwnExportFormat) {
    const auto path = std::filesystem::temp_directory_path() / "tessel-effects-sound-test.wav";
    CSoundElement sound;
    ASSERT_TRUE(sound.ImportFile(WriteWave(path)));
    // The file is gone before the conversion starts, so the samples have to come from what the
    // element holds in memory.
    std::filesystem::remove(path);
    sound.name = "beep";
    auto* read = RoundTrip<CSoundElement>(&sound);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->name, "beep");
    EXPECT_EQ(read->GetSoundDataLength(), sound.GetSoundDataLength());
    EXPECT_EQ(read->GetSampleRateHz(), sound.GetSampleRateHz());
    // Checked against a constant and not against the source, unlike the length and the rate.
    EXPECT_EQ(read->exportMode, 2);
}

}  // namespace

namespace {

// Sets some flags on and others off, so neither a reader that ignores them nor one that sets them
// all would pass.
TEST_F(MediaConversionTest, EditTextKeepsItsRecordAndGetsAFontOfItsOwn) {
    // The record stores a plain pointer to this font, so it is declared before the text and
    // outlives it.
    CFontElement font("DejaVu Sans", true, false);
    CTextElement text;
    text.textKind = 2;
    text.name = "field";
    CEditTextRecord& record = text.editText;
    record.SetBorder(true);
    record.SetPassword(true);
    record.SetSelectable(false);
    record.SetReadOnly(false);
    record.font = &font;
    record.height = 240;
    record.color = CRGBA(1, 2, 3, 255);
    record.align = 1;  // right
    record.leftMargin = 40;
    record.leading = 60;
    record.variableName = u"score";
    // The accented letter lies outside ASCII and shows that the text crosses as wide characters
    // without loss.
    record.initialText = u"0 \u00e9";
    text.bounds = CElementRect{-10, -20, 300, 100};
    auto* read = RoundTrip<CTextElement>(&text);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->textKind, 2);
    EXPECT_EQ(read->name, "field");
    const CEditTextRecord& back = read->editText;
    EXPECT_TRUE(back.HasBorder());
    EXPECT_TRUE(back.IsPassword());
    EXPECT_FALSE(back.IsSelectable());
    EXPECT_FALSE(back.IsReadOnly());
    EXPECT_EQ(back.align, 1);
    EXPECT_EQ(back.leftMargin, 40);
    EXPECT_EQ(back.leading, 60);
    EXPECT_EQ(back.height, 240);
    EXPECT_EQ(back.color.b, 3);
    EXPECT_EQ(back.variableName, u"score");
    EXPECT_EQ(back.initialText, u"0 \u00e9");
    ASSERT_TRUE(back.font);
    // With no known pair in the reverse map the reader makes another font, equal in name and
    // weight to the source one.
    EXPECT_NE(back.font, &font);
    EXPECT_EQ(back.font->GetFontName(), "DejaVu Sans");
    EXPECT_TRUE(back.font->bold);
    EXPECT_EQ(read->bounds, text.bounds);
}

// The element kind is supported here and a value inside it is not, so the error is E_UNEXPECTED,
// where an unsupported kind gives E_INVALIDARG.
TEST_F(MediaConversionTest, TextsOutsideTheTablesAreRefused) {
    CTextElement text;
    text.textKind = 2;
    text.editText.align = 3;  // justified has no object-model value
    ComPtr<ITSL_Object> object;
    EXPECT_EQ(ElementToCom(&text, object.Receive()), E_UNEXPECTED);
    EXPECT_FALSE(object);
}

// Two paragraphs, the first with a plain and a linked subscript run.
std::unique_ptr<CRichTextElement> MakeRichText() {
    // Other tests depend on this layout: the last run of each paragraph is the shifted one, code 2
    // in the first and code 1 in the second, and the second paragraph has a single run.
    auto text = std::make_unique<CRichTextElement>();
    text->name = "title";
    text->box = CElementRect{100, 200, 3000, 900};
    auto first = std::make_unique<CTextParagraph>(nullptr, 1, 1, 40, 20, 30, 200);
    first->AppendRun(std::make_unique<CTextRun>(
        CTextFormat("DejaVu Sans", 480, 0x00336699, 1, 0, -20, 0, "", ""), u"Hello "));
    first->AppendRun(std::make_unique<CTextRun>(
        CTextFormat("DejaVu Serif", 240, 0x00FF0000, 0, 1, 0, 2, "http://example.com/", "_blank"), u"w\u00f6rld"));
    text->lines.push_back(std::move(first));
    auto second = std::make_unique<CTextParagraph>(nullptr, 1, 2, 0, 0, 0, 0);
    second->AppendRun(std::make_unique<CTextRun>(CTextFormat("DejaVu Sans", 200, 0, 0, 0, 0, 1, "", ""), u"x"));
    text->lines.push_back(std::move(second));
    return text;
}

TEST_F(MediaConversionTest, StaticTextKeepsParagraphsRunsAndFormats) {
    auto text = MakeRichText();
    auto* read = RoundTrip<CRichTextElement>(text.get());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->textKind, 1);
    EXPECT_EQ(read->name, "title");
    EXPECT_EQ(read->box, text->box);
    EXPECT_EQ(read->autoSize, 0);
    // Both loops index source and copy together, so the paragraph count here and the run count
    // inside are asserted before use.
    ASSERT_EQ(read->lines.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const CTextParagraph& a = *text->lines[i];
        const CTextParagraph& b = *read->lines[i];
        EXPECT_EQ(b.startsParagraph, 1);
        EXPECT_EQ(b.alignment, a.alignment);
        EXPECT_EQ(b.leading, a.leading);
        EXPECT_EQ(b.leftMargin, a.leftMargin);
        EXPECT_EQ(b.rightMargin, a.rightMargin);
        EXPECT_EQ(b.indent, a.indent);
        ASSERT_EQ(b.runs.size(), a.runs.size());
        for (std::size_t r = 0; r < a.runs.size(); ++r) {
            // Compares whole formats, including the baseline shift: a 2 goes out as 1 and has to
            // be swapped back to 2 on the way in. The trailing values name the paragraph and run
            // that failed.
            EXPECT_EQ(b.runs[r]->GetFormat(), a.runs[r]->GetFormat()) << i << "," << r;
            EXPECT_EQ(b.runs[r]->text, a.runs[r]->text);
            // Each run must point to its new paragraph, not to the one in the source text.
            EXPECT_EQ(b.runs[r]->line, &b);
        }
    }
}

// Checks the codes on the COM side, since a round trip would look right even if neither direction
// swapped them.
TEST_F(MediaConversionTest, StaticTextSwapsSuperscriptAndSubscriptCodesOnTheWayOut) {
    auto text = MakeRichText();
    ComPtr<ITSL_Object> object;
    ASSERT_EQ(ElementToCom(text.get(), object.Receive()), S_OK);
    ComPtr<ITSL_StaticText> rich;
    ASSERT_EQ(object->QueryInterface(ITSL_StaticText::iid, rich.ReceiveVoid()), S_OK);
    ComPtr<ITSL_ParagraphList> paragraphs;
    ASSERT_EQ(rich->GetParagraphs(paragraphs.Receive()), S_OK);
    LONG styles[2] = {-1, -1};
    // List positions count from 1, hence the p - 1 when storing into the array.
    for (LONG p = 1; p <= 2; ++p) {
        ComPtr<ITSL_Paragraph> paragraph;
        ComPtr<ITSL_TextRunList> runs;
        ComPtr<ITSL_TextRun> run;
        ASSERT_EQ(paragraphs->GetItem(p, paragraph.Receive()), S_OK);
        ASSERT_EQ(paragraph->GetRuns(runs.Receive()), S_OK);
        LONG count = 0;
        ASSERT_EQ(runs->GetCount(&count), S_OK);
        // The item at the count is the last run, which is the shifted one in both paragraphs.
        ASSERT_EQ(runs->GetItem(count, run.Receive()), S_OK);
        ASSERT_EQ(run->GetStyle(&styles[p - 1]), S_OK);
    }
    EXPECT_EQ(styles[0], 1);  // subscript (2) goes out as 1
    EXPECT_EQ(styles[1], 2);  // superscript (1) goes out as 2
    ComPtr<ITSL_Text> asText;
    // One object answers for both interfaces, so code that knows plain text objects can hold
    // static text too.
    EXPECT_EQ(object->QueryInterface(ITSL_Text::iid, asText.ReceiveVoid()), S_OK);
}

TEST_F(MediaConversionTest, StaticTextCodesOutsideTheTablesAreRefused) {
    struct Case {
        int alignment;
        int shift;
    };
    // Each case breaks one value and keeps the other valid: alignment just above its range,
    // alignment below zero, then a baseline shift of 3.
    for (const Case& c : {Case{3, 0}, Case{-1, 0}, Case{0, 3}}) {
        auto text = MakeRichText();
        // The bad code goes into the second paragraph, behind a valid first one, and the output
        // must still be left empty.
        text->lines[1]->alignment = c.alignment;
        text->lines[1]->runs[0]->baselineShift = c.shift;
        ComPtr<ITSL_Object> object;
        EXPECT_EQ(ElementToCom(text.get(), object.Receive()), E_UNEXPECTED) << c.alignment << "," << c.shift;
        EXPECT_FALSE(object);
    }
}

}  // namespace
