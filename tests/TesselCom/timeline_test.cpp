/*
 * Checks the object graph that scripts build from clips, through the public interfaces alone:
 * clip, timeline, layer, key frame, instance, object. ClipWithFrames builds a clip with a single
 * layer for most tests and can hand back the key frames, on which the tests then place shapes or
 * other clips with InstancesOf and AsObject. Recurring questions are whether a call copies its
 * argument or shares the object, whether an index counts from zero or one, and which error a
 * refused argument gives. Bounds are stored in the clip and must be refreshed with an update call
 * before they are read. The last part holds a whole graph in one scope and then asks the library
 * whether it can unload.
 */
#include "TesselCom/support.h"
#include "platform/com/enum_variant.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"

namespace {

// Inherits the runtime set-up and class registration, so the helpers may create objects as soon as
// a test body starts. The helpers report failures with EXPECT, which does not stop the test.
class Timeline : public TesselComTest {
protected:
    // A movie clip with one layer of the given key frame lengths.
    static ComPtr<ITSL_MovieClip> ClipWithFrames(std::initializer_list<LONG> lengths,
                                                  std::vector<ComPtr<ITSL_Frame>>* frames = nullptr) {
        auto clip = Create<ITSL_MovieClip>(CLSID_TSL_MovieClip);
        ComPtr<ITSL_Timeline> timeline;
        clip->GetTimeline(timeline.Receive());
        ComPtr<ITSL_LayerList> layers;
        timeline->GetLayers(layers.Receive());
        ComPtr<ITSL_Layer> layer;
        // Layer positions count from one, so 1 is the place for the first layer of an empty list.
        EXPECT_EQ(layers->Add(1, CComBSTR("Layer 1").Get(), layer.Receive()), S_OK);
        ComPtr<ITSL_FrameList> list;
        layer->GetFrames(list.Receive());
        for (LONG length : lengths) {
            ComPtr<ITSL_Frame> frame;
            EXPECT_EQ(list->Add(length, 1, frame.Receive()), S_OK);
            // Pushed in the order of the lengths, so (*frames)[i] is the key frame made from the
            // i-th length.
            if (frames) frames->push_back(frame);
        }
        // The timeline, layer and list pointers taken above are dropped on return. The clip alone
        // keeps what was built, and tests reach it again through GetTimeline.
        return clip;
    }
    // Returns a counted pointer to the frame's list, so a call chained onto the result is good
    // until the end of that full expression.
    static ComPtr<ITSL_InstanceList> InstancesOf(ITSL_Frame* frame) {
        ComPtr<ITSL_InstanceList> list;
        EXPECT_EQ(frame->GetInstances(list.Receive()), S_OK);
        return list;
    }
    // Asks the same object for its ITSL_Object interface, the type that Add takes. The temporary
    // keeps its reference until the enclosing call has returned, which is why tests can pass
    // AsObject(...).Get() directly.
    static ComPtr<ITSL_Object> AsObject(IUnknown* object) {
        ComPtr<ITSL_Object> out;
        EXPECT_EQ(object->QueryInterface(ITSL_Object::iid, out.ReceiveVoid()), S_OK);
        return out;
    }
    // Reads the clip's stored rectangle as left, top, right, bottom and recalculates nothing. Call
    // Update or UpdateBounds first when the contents have changed.
    static std::vector<double> Bounds(ITSL_MovieClip* clip) {
        ComPtr<ITSL_Rect> rect;
        clip->GetRect(rect.Receive());
        double l, t, r, b;
        rect->GetRect(&l, &t, &r, &b);
        return {l, t, r, b};
    }
};

// Key frames of 3, 1 and 5 frames cover frame numbers 0 to 8. GetItem takes a frame number and
// finds the key frame that covers it, while the enumerator visits a key frame once, however long
// it is.
TEST_F(Timeline, FramesAreIndexedByFrameNumberAndEnumeratedByKeyFrame) {
    std::vector<ComPtr<ITSL_Frame>> keys;
    auto clip = ClipWithFrames({3, 1, 5}, &keys);
    ComPtr<ITSL_Timeline> timeline;
    clip->GetTimeline(timeline.Receive());
    ComPtr<ITSL_LayerList> layers;
    timeline->GetLayers(layers.Receive());
    ComPtr<ITSL_Layer> layer;
    // Layers are fetched from index 1, whereas the frame list below starts at 0.
    ASSERT_EQ(layers->GetItem(1, layer.Receive()), S_OK);
    ComPtr<ITSL_FrameList> frames;
    layer->GetFrames(frames.Receive());

    LONG count = 0;
    frames->GetCount(&count);
    // The count is of frames, not key frames: 3 + 1 + 5 = 9. The layer and the timeline must
    // report the same number.
    EXPECT_EQ(count, 9);
    layer->GetFrameCount(&count);
    EXPECT_EQ(count, 9);
    timeline->GetFrameCount(&count);
    EXPECT_EQ(count, 9);

    // Frames 0 to 2 fall in the first key, frame 3 in the second and frames 4 to 8 in the third.
    const int expectedKey[] = {0, 0, 0, 1, 2, 2, 2, 2, 2};
    for (LONG f = 0; f < 9; ++f) {
        ComPtr<ITSL_Frame> frame;
        ASSERT_EQ(frames->GetItem(f, frame.Receive()), S_OK);
        // The same object that Add returned.
        EXPECT_EQ(frame.Get(), keys[expectedKey[f]].Get()) << f;
    }
    ComPtr<ITSL_Frame> none;
    // With nine frames numbered from zero, 9 is the first number past the end.
    EXPECT_EQ(frames->GetItem(9, none.Receive()), E_INVALIDARG);
    EXPECT_EQ(frames->GetItem(-1, none.Receive()), E_INVALIDARG);

    std::vector<std::pair<LONG, LONG>> seen;
    ComPtr<IUnknown> e;
    frames->GetEnumerator(e.Receive());
    ComPtr<IEnumVARIANT> items;
    e.As(&items);
    CComVariant item;
    // A null fetched count is permitted by IEnumVARIANT because just one item is asked for. Next
    // returns S_FALSE at the end, which ends the loop.
    while (items->Next(1, item.Receive(), nullptr) == S_OK) {
        ComPtr<ITSL_Frame> frame;
        item.pdispVal->QueryInterface(ITSL_Frame::iid, frame.ReceiveVoid());
        // Starting at -1, a value no key frame can have, makes a getter that writes nothing show
        // up in the comparison.
        LONG start = -1, length = -1;
        frame->GetStart(&start);
        frame->GetLength(&length);
        seen.push_back({start, length});
    }
    // A start is the sum of the lengths before it: 0, then 0 + 3 = 3, then 3 + 1 = 4.
    EXPECT_EQ(seen, (std::vector<std::pair<LONG, LONG>>{{0, 3}, {3, 1}, {4, 5}}));

    ComPtr<ITSL_Frame> bad;
    // A key frame lasts at least one frame, so length 0 is refused. The next call has a good
    // length and is refused for its second argument, 3.
    EXPECT_EQ(frames->Add(0, 1, bad.Receive()), E_INVALIDARG);
    EXPECT_EQ(frames->Add(1, 3, bad.Receive()), E_INVALIDARG);
    // With one layer present, position 4 lies beyond the place right after the last layer.
    EXPECT_EQ(layers->Add(4, CComBSTR("x").Get(), nullptr), E_INVALIDARG);
    EXPECT_EQ(layers->GetItem(2, layer.Receive()), E_INVALIDARG);
}

// Separates two kinds of matrix: the one passed to Add is copied, while the one returned by
// GetMatrix belongs to the instance, so writing to it changes the placement.
TEST_F(Timeline, InstancesCopyTheirTransformsAndStayLive) {
    std::vector<ComPtr<ITSL_Frame>> keys;
    auto clip = ClipWithFrames({1}, &keys);
    auto instances = InstancesOf(keys[0].Get());
    auto shape = Create<ITSL_Shape>(CLSID_TSL_Shape);
    auto matrix = Create<ITSL_Matrix>(CLSID_TSL_Matrix);
    // The order is a, b, c, d, tx, ty: scale by 2 and move by (100, 200).
    matrix->SetElements(2, 0, 0, 2, 100, 200);
    auto cxform = Create<ITSL_ColorTransform>(CLSID_TSL_ColorTransform);
    cxform->SetElement(4, 1, 0.5);
    ComPtr<ITSL_Instance> added;
    ASSERT_EQ(instances->Add(AsObject(shape.Get()).Get(), matrix.Get(), cxform.Get(), added.Receive()), S_OK);
    // Add copied the matrix: changing the argument changes nothing.
    matrix->SetElement(3, 1, 0);
    ComPtr<ITSL_Matrix> live;
    ASSERT_EQ(added->GetMatrix(live.Receive()), S_OK);
    double tx = 0;
    live->GetElement(3, 1, &tx);
    EXPECT_EQ(tx, 100);
    EXPECT_NE(live.Get(), matrix.Get());

    // GetItem gives the pointer Add returned; its matrix is live.
    ComPtr<ITSL_Instance> item;
    ASSERT_EQ(instances->GetItem(1, item.Receive()), S_OK);
    EXPECT_EQ(item.Get(), added.Get());
    // Row 3, column 2 is ty, which was 200. The write goes through one pointer and is read through
    // another fetched later, so both must reach the same matrix.
    live->SetElement(3, 2, -5);
    ComPtr<ITSL_Matrix> again;
    item->GetMatrix(again.Receive());
    EXPECT_EQ(again.Get(), live.Get());
    double ty = 0;
    again->GetElement(3, 2, &ty);
    EXPECT_EQ(ty, -5);
    ComPtr<ITSL_ColorTransform> color;
    item->GetColorTransform(color.Receive());
    double alpha = 0;
    color->GetElement(4, 1, &alpha);
    EXPECT_EQ(alpha, 0.5);
    // Written through item's transform and read through added's, which shows that the colour
    // transform is live too.
    color->SetElement(4, 1, 0);
    ComPtr<ITSL_ColorTransform> color2;
    added->GetColorTransform(color2.Receive());
    color2->GetElement(4, 1, &alpha);
    EXPECT_EQ(alpha, 0);

    // The object comes out as itself.
    ComPtr<ITSL_Object> object;
    ASSERT_EQ(item->GetObject(object.Receive()), S_OK);
    // Going back to ITSL_Shape before comparing matters, since pointers to different interfaces of
    // one object need not be equal.
    ComPtr<ITSL_Shape> back;
    object.As(&back);
    EXPECT_EQ(back.Get(), shape.Get());

    // Null transforms are the identity; the instance pointer may be null.
    ASSERT_EQ(instances->Add(AsObject(shape.Get()).Get(), nullptr, nullptr, nullptr), S_OK);
    LONG count = 0;
    instances->GetCount(&count);
    EXPECT_EQ(count, 2);
    // Removal closes the gap: the second instance moves to index 1, so index 2 is out of range
    // straight away.
    EXPECT_EQ(instances->Remove(1), S_OK);
    EXPECT_EQ(instances->Remove(2), E_INVALIDARG);
    instances->GetItem(1, item.Receive());
    // The test still holds added, so its address cannot have been reused and the inequality really
    // means another instance.
    EXPECT_NE(item.Get(), added.Get());
    EXPECT_EQ(instances->Add(nullptr, nullptr, nullptr, nullptr), E_POINTER);
}

TEST_F(Timeline, ClipBoundsMapChildBoundsThroughInstanceMatrices) {
    // A shape of 0..100 × 0..50, placed scaled by 2 and moved by (10, 20),
    // inside a clip that is placed in an outer clip moved by (1000, 0).
    auto shape = Create<ITSL_Shape>(CLSID_TSL_Shape);
    ComPtr<ITSL_ShapeRecordList> records;
    shape->GetRecords(records.Receive());
    // A single edge from the origin to (100, 50) is enough to give the shape its bounds.
    auto edge = Create<ITSL_StraightEdgeRecord>(CLSID_TSL_StraightEdgeRecord);
    edge->PutDx(100);
    edge->PutDy(50);
    records->Add(Query<ITSL_ShapeRecord>(edge).Get());

    std::vector<ComPtr<ITSL_Frame>> innerKeys, outerKeys;
    auto inner = ClipWithFrames({1}, &innerKeys);
    auto outer = ClipWithFrames({2}, &outerKeys);
    auto m = Create<ITSL_Matrix>(CLSID_TSL_Matrix);
    // Maps x from 0..100 to 0 * 2 + 10 = 10 and 100 * 2 + 10 = 210, and y from 0..50 to 20 and 50
    // * 2 + 20 = 120.
    m->SetElements(2, 0, 0, 2, 10, 20);
    InstancesOf(innerKeys[0].Get())->Add(AsObject(shape.Get()).Get(), m.Get(), nullptr, nullptr);
    // Reusing m is fine because the Add before has copied it.
    m->SetElements(1, 0, 0, 1, 1000, 0);
    InstancesOf(outerKeys[0].Get())->Add(AsObject(inner.Get()).Get(), m.Get(), nullptr, nullptr);

    // Update recomputes nested objects first.
    ASSERT_EQ(outer->Update(), S_OK);
    EXPECT_EQ(Bounds(inner.Get()), (std::vector<double>{10, 20, 210, 120}));
    // The inner bounds moved by 1000 in x: 10 + 1000 = 1010 and 210 + 1000 = 1210. The inner clip
    // was not updated by the test itself, so outer's Update must have reached it.
    EXPECT_EQ(Bounds(outer.Get()), (std::vector<double>{1010, 20, 1210, 120}));

    // UpdateBounds only uses the children's current bounds.
    ComPtr<ITSL_Rect> innerRect;
    inner->GetRect(innerRect.Receive());
    // Plants bounds that do not fit the inner clip's contents. If UpdateBounds recalculated the
    // children, the outer result would be 1010..1210 again instead of 0 + 1000 = 1000 and 1 + 1000
    // = 1001.
    innerRect->SetRect(0, 0, 1, 1);
    ASSERT_EQ(outer->UpdateBounds(), S_OK);
    EXPECT_EQ(Bounds(outer.Get()), (std::vector<double>{1000, 0, 1001, 1}));
    // The timeline's Update updates the clip that owns it.
    ComPtr<ITSL_Timeline> innerTimeline;
    inner->GetTimeline(innerTimeline.Receive());
    // Replaces the planted rectangle with bounds worked out from the shape.
    ASSERT_EQ(innerTimeline->Update(), S_OK);
    EXPECT_EQ(Bounds(inner.Get()), (std::vector<double>{10, 20, 210, 120}));

    auto empty = Create<ITSL_Button>(CLSID_TSL_Button);
    ASSERT_EQ(empty->Update(), S_OK);
    ComPtr<ITSL_Rect> rect;
    empty->GetRect(rect.Receive());
    // Set to -1 so that the zero width has to come from the call: an object with no content
    // updates successfully to an empty rectangle.
    double w = -1;
    rect->GetWidth(&w);
    EXPECT_EQ(w, 0);
}

// Update goes down through nested clips, so a clip that reached itself would give it no end. Add
// refuses both the direct case, a in a, and the indirect one, a in b once b is in a.
TEST_F(Timeline, ClipsNeverContainThemselves) {
    std::vector<ComPtr<ITSL_Frame>> aKeys, bKeys;
    auto a = ClipWithFrames({1}, &aKeys);
    auto b = ClipWithFrames({1}, &bKeys);
    EXPECT_EQ(InstancesOf(aKeys[0].Get())->Add(AsObject(a.Get()).Get(), nullptr, nullptr, nullptr), E_INVALIDARG);
    ASSERT_EQ(InstancesOf(aKeys[0].Get())->Add(AsObject(b.Get()).Get(), nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(InstancesOf(bKeys[0].Get())->Add(AsObject(a.Get()).Get(), nullptr, nullptr, nullptr), E_INVALIDARG);
    // The same clip twice in one timeline is no cycle.
    EXPECT_EQ(InstancesOf(aKeys[0].Get())->Add(AsObject(b.Get()).Get(), nullptr, nullptr, nullptr), S_OK);
}

TEST_F(Timeline, PathPointsBoundsAndBadArrays) {
    auto path = Create<ITSL_Path>(CLSID_TSL_Path);
    // A non-null marker that is not dereferenced. It shows that GetPoints writes null for an empty
    // path and does not just leave the variable alone.
    SAFEARRAY* none = reinterpret_cast<SAFEARRAY*>(1);
    ASSERT_EQ(path->GetPoints(&none), S_OK);
    EXPECT_EQ(none, nullptr);

    // Three points in a 3 × 3 array, as the program builds them.
    SAFEARRAYBOUND bounds[2] = {{3, 0}, {3, 0}};
    SAFEARRAY* points = SafeArrayCreate(VT_R8, 2, bounds);
    // Pairs of x and y. The array has room for nine doubles, and three points use the first six.
    double xy[] = {0, 0, 50, -100, 100, 0};
    std::copy(xy, xy + 6, static_cast<double*>(points->pvData));
    ASSERT_EQ(path->SetPoints(points), S_OK);
    // Destroyed before the path is read, so the checks below depend on the path having its own
    // copy.
    SafeArrayDestroy(points);

    LONG count = 0;
    path->GetCount(&count);
    EXPECT_EQ(count, 3);
    double x = 0, y = 0;
    // Points count from one: 2 is the middle point and 4 is the first index past the end of three.
    ASSERT_EQ(path->GetPoint(2, &x, &y), S_OK);
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, -100);
    EXPECT_EQ(path->GetPoint(4, &x, &y), E_INVALIDARG);

    // The returned array belongs to the caller, which destroys it below.
    SAFEARRAY* out = nullptr;
    ASSERT_EQ(path->GetPoints(&out), S_OK);
    ASSERT_NE(out, nullptr);
    LONG lower = -1, upper = -1;
    SafeArrayGetLBound(out, 1, &lower);
    SafeArrayGetUBound(out, 1, &upper);
    EXPECT_EQ(upper - lower + 1, 3);
    // Point i, counted from zero, lies at 2 * i and 2 * i + 1, so element 3 is the y of the second
    // point.
    EXPECT_EQ(static_cast<double*>(out->pvData)[3], -100);
    SafeArrayDestroy(out);

    ComPtr<ITSL_Rect> box;
    ASSERT_EQ(path->GetBounds(box.Receive()), S_OK);
    double l, t, r, b;
    box->GetRect(&l, &t, &r, &b);
    // Left and top are the smallest x and y, 0 and -100; right and bottom are the largest, 100 and
    // 0.
    EXPECT_EQ(std::vector<double>({l, t, r, b}), std::vector<double>({0, -100, 100, 0}));

    // Fewer than 2n doubles, or another type, is refused and changes nothing.
    SAFEARRAY* vector = SafeArrayCreateVector(VT_R8, 0, 3);
    EXPECT_EQ(path->SetPoints(vector), E_INVALIDARG);
    SafeArrayDestroy(vector);
    // Same shape as the accepted array, so the element type is the one thing left to refuse, and
    // it has its own error code.
    SAFEARRAY* ints = SafeArrayCreate(VT_I4, 2, bounds);
    EXPECT_EQ(path->SetPoints(ints), DISP_E_TYPEMISMATCH);
    SafeArrayDestroy(ints);
    EXPECT_EQ(path->SetPoints(nullptr), E_POINTER);
    path->GetCount(&count);
    EXPECT_EQ(count, 3);
}

TEST_F(Timeline, ActionsSettingsLabelsAndSounds) {
    std::vector<ComPtr<ITSL_Frame>> keys;
    auto clip = ClipWithFrames({1}, &keys);
    ComPtr<ITSL_Actions> actions;
    keys[0]->GetActions(actions.Receive());
    VARIANT_BOOL empty = 0;
    actions->IsEmpty(&empty);
    EXPECT_EQ(empty, VARIANT_TRUE);
    BYTE code[] = {0x07, 0x00};
    ASSERT_EQ(actions->PutByteCode(code, 2), S_OK);
    LONG size = -1;
    // A null buffer asks for the size alone. Callers use that answer to allocate and then call
    // again.
    ASSERT_EQ(actions->GetByteCode(nullptr, &size), S_OK);
    EXPECT_EQ(size, 2);
    BYTE buffer[2] = {};
    LONG small = 1;
    // On input the size is the buffer's capacity. One byte is too few for two, so the call fails
    // but still writes the size needed.
    EXPECT_EQ(actions->GetByteCode(buffer, &small), E_INVALIDARG);
    EXPECT_EQ(small, 2);
    ASSERT_EQ(actions->GetByteCode(buffer, &size), S_OK);
    EXPECT_EQ(buffer[0], 0x07);
    actions->IsEmpty(&empty);
    EXPECT_EQ(empty, VARIANT_FALSE);

    ComPtr<ITSL_FrameSettings> settings;
    keys[0]->GetSettings(settings.Receive());
    // The variables start out opposite to the expected defaults, so a getter that writes nothing
    // fails its check.
    bool flag = false;
    BYTE third = 0;
    VARIANT_BOOL last = 0, nextToLast = 1;
    settings->GetByte1(&flag);
    settings->GetByte3(&third);
    settings->GetLastFlag(&last);
    settings->GetNextToLastFlag(&nextToLast);
    EXPECT_TRUE(flag);
    EXPECT_EQ(third, 1);
    EXPECT_EQ(last, VARIANT_TRUE);
    EXPECT_EQ(nextToLast, VARIANT_FALSE);
    EXPECT_EQ(settings->SetByte3(4), E_INVALIDARG);

    ComPtr<ITSL_Sound> sound;
    // A frame without a sound is a success with a null pointer, so callers must test the pointer
    // and not just the result.
    EXPECT_EQ(keys[0]->GetSound(sound.Receive()), S_OK);
    EXPECT_FALSE(sound);
    auto music = Create<ITSL_Sound>(CLSID_TSL_Sound);
    keys[0]->PutSound(music.Get());
    keys[0]->GetSound(sound.Receive());
    EXPECT_EQ(sound.Get(), music.Get());
    keys[0]->SetLabel(CComBSTR("intro").Get());
    CComBSTR label;
    keys[0]->GetLabel(label.Receive());
    EXPECT_EQ(label.ToAnsi(), "intro");
    EXPECT_EQ(keys[0]->SetKind(2), S_OK);
    EXPECT_EQ(keys[0]->SetKind(0), E_INVALIDARG);
}

// Objects that go through timelines and collections are all freed when
// released: the library then holds no object.
TEST_F(Timeline, ReleasingAGraphFreesEveryObject) {
    {
        // The inner scope releases the pointers held by the test before the final check is made.
        std::vector<ComPtr<ITSL_Frame>> outerKeys, innerKeys;
        auto outer = ClipWithFrames({2, 3}, &outerKeys);
        auto inner = ClipWithFrames({1}, &innerKeys);
        auto shape = Create<ITSL_Shape>(CLSID_TSL_Shape);
        ComPtr<ITSL_FillStyleList> fills;
        shape->GetFillStyles(fills.Receive());
        auto fill = Create<ITSL_TiledBitmapFill>(CLSID_TSL_TiledBitmapFill);
        auto image = Create<ITSL_Image>(CLSID_TSL_Image);
        fill->PutImage(image.Get());
        fills->Add(Query<ITSL_FillStyle>(fill).Get());
        InstancesOf(innerKeys[0].Get())->Add(AsObject(shape.Get()).Get(), nullptr, nullptr, nullptr);
        // The inner clip and the shape are placed under several parents, so each parent's
        // reference has to be given back before they can go.
        for (auto& key : outerKeys) {
            InstancesOf(key.Get())->Add(AsObject(inner.Get()).Get(), nullptr, nullptr, nullptr);
            InstancesOf(key.Get())->Add(AsObject(shape.Get()).Get(), nullptr, nullptr, nullptr);
        }
        auto parameters = Create<ITSL_Parameters>(CLSID_TSL_Parameters);
        parameters->SetValue(CComBSTR("Clip").Get(), CComVariant(static_cast<IDispatch*>(outer.Get())));
        outer->Update();
        // Shows that the answer does depend on live objects; without it, the final S_OK would
        // prove little.
        EXPECT_EQ(TesselComCanUnloadNow(), S_FALSE);
    }
    // Objects that held counted references to each other, such as a clip and its timeline, would
    // stay alive here and give S_FALSE.
    EXPECT_EQ(TesselComCanUnloadNow(), S_OK);
}

}  // namespace
