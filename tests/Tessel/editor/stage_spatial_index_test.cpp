/*
 * Checks the spatial index of a stage against plain walks over the same layers. Scene builds a
 * stage of randomly placed objects that share a few contents, and ExpectSameAnswers asks both the
 * index and the walks for hits and touching objects. The first test repeats that comparison after
 * edits to matrices, contents and structure. The other two tests look at when the index is packed
 * again and at objects that outlive their root.
 */
#include "Tessel/editor/stage_spatial_index.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Tessel/editor/outline_geometry.h"
#include "Tessel/editor/shape_builders.h"

namespace {

// The answer the index must keep: layers from the last, objects from the
// topmost, the first one hit.
CStagePos WalkedHit(const CStageRoot& root, int32_t x, int32_t y, const CAffineMatrix& m) {
    // Starts at the last layer and returns on the first hit, so a later layer wins over an earlier
    // one, as does a later object within its layer. Layers whose mode isn't 3 can't be hit.
    for (CStagePos layer = root.GetLayersLast(); layer != root.GetLayersEnd(); layer = layer.Prev()) {
        if (layer.GetLayerMode() != 3) continue;
        for (CStagePos o = layer.GetChildrenLast(); o != layer.GetChildrenEnd(); o = o.Prev())
            if (HitTestObject(o, x, y, m)) return o;
    }
    return CStagePos();
}

// Objects whose transformed bounds touch the rectangle, bottom first.
std::vector<CStageNode*> WalkedTouching(const CStageRoot& root, const CTwipsRect& rect) {
    std::vector<CStageNode*> out;
    // No layer mode is tested here, unlike in WalkedHit, so objects of a mode 1 layer belong to
    // the expected list as well.
    for (CStagePos layer = root.GetLayersBegin(); layer != root.GetLayersEnd(); ++layer)
        for (CStagePos o = layer.GetChildrenBegin(); o != layer.GetChildrenEnd(); ++o) {
            if (!o.IsValid() || !o.Content()) continue;
            CTwipsRect b;
            o.GetBounds(b);
            o.TransformBounds(b);
            if (b.Intersects(rect)) out.push_back(o.Node());
        }
    return out;
}

// Repeats the exact bounds test on what the index returns, so QueryRect may report too many
// objects but not too few. The order of its hits is kept, and the comparison with WalkedTouching
// therefore also demands bottom first.
std::vector<CStageNode*> IndexedTouching(const CStageRoot& root, const CTwipsRect& rect) {
    std::vector<CStageIndexHit> hits;
    root.GetSpatialIndex().QueryRect(rect, false, hits);
    std::vector<CStageNode*> out;
    for (const CStageIndexHit& hit : hits) {
        CTwipsRect b;
        CStagePos o(hit.node);
        o.GetBounds(b);
        o.TransformBounds(b);
        if (b.Intersects(rect)) out.push_back(hit.node);
    }
    return out;
}

// Layers of shapes and groups under every kind of matrix: moved, scaled far
// up and down, turned, skewed, mirrored, singular and nearly singular, and
// far from the origin; several objects share one content.
class Scene {
public:
    // The contents must be complete before the first AddLayer, because NewObject picks from them.
    // The references taken on the fill and the line are given back in the destructor, after the
    // shapes drawn with them are gone.
    explicit Scene(unsigned seed) : random(seed) {
        fill = new CRenderSolidFill(0xFF3366CCu);
        fill->AddRef();
        line = new CRenderLineStyle(40, CColor(0xFF000000u));
        line->AddRef();
        for (int i = 0; i < 6; ++i) {
            CStagePos shape;
            // Sizes run from 200 x 900 at i = 0 to 1700 x 400 at i = 5, from tall to wide, so
            // swapped axes would show.
            const int w = 200 + 300 * i, h = 900 - 100 * i;
            if (i % 2)
                BuildOvalShape(shape, 0, 0, w, h, line, fill);
            else
                BuildRectangleShape(shape, 0, 0, w, h, line, fill, true);
            contents.push_back(shape);
        }
        // A group of two shapes, its stored bounds those of its children.
        NewGroupObject(group);
        for (int i = 0; i < 2; ++i) {
            CStagePos child;
            NewStageObject(child, contents[i], CAffineMatrix(1, 0, 0, 1, 600 * i, 300 * i), CFixedCxform(), nullptr);
            group.AddToGroup(child);
        }
        CTwipsRect bounds;
        group.ComputeBounds(bounds);
        group.SetBounds(bounds);
        // The group has to stay the last content: the destructor takes it from the back and
        // deletes it differently from the shapes.
        contents.push_back(group);
        // Gives 3 x 40 = 120 objects, 80 of them in the two mode 3 layers that can be hit. The
        // mode 1 layer lies between those two.
        for (int l = 0; l < 3; ++l) AddLayer(l == 1 ? 1 : 3, 40);
    }
    ~Scene() {
        // Objects share the contents: free the objects, then the group
        // without its children's contents, then the shapes.
        root.ClearLayers();
        contents.back().DeleteShape(true, false);
        contents.pop_back();
        for (CStagePos& c : contents) c.DeleteShape(true, true);
        fill->Release();
        line->Release();
    }

    CAffineMatrix RandomMatrix() {
        std::uniform_int_distribution<int> kind(0, 9), offset(-20000, 20000);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        const int tx = offset(random), ty = offset(random);
        switch (kind(random)) {
            case 0: return CAffineMatrix(0.01f, 0, 0, 0.02f, tx, ty);
            case 1: return CAffineMatrix(25.0f, 0, 0, 18.0f, tx, ty);
            case 2: {
                CAffineMatrix m;
                m.SetRotationAbout(std::uniform_int_distribution<int>(0, 359)(random), tx, ty);
                return m;
            }
            // The skew product is at most 0.7 * 0.9 = 0.63, so the determinant stays at 0.37 or
            // above and the matrix can be inverted.
            case 3: return CAffineMatrix(1.0f, 0.7f * unit(random), 0.9f * unit(random), 1.0f, tx, ty);
            case 4: return CAffineMatrix(-1.0f, 0, 0, 1.0f, tx, ty);
            case 5: return CAffineMatrix(0, 0, 0, 0, tx, ty);
            // The determinant is only 1.0001 - 1 = 0.0001, so the inverse has huge entries and
            // small rounding errors grow with it.
            case 6: return CAffineMatrix(1.0f, 1.0f, 1.0f, 1.0001f, tx, ty);
            // Offsets this large are past 2^24 = 16777216, beyond which a float can't hold every
            // integer.
            case 7: return CAffineMatrix(1.0f, 0, 0, 1.0f, 40000000 + tx, -30000000 + ty);
            case 8: return CAffineMatrix(1.0f, 0, 0, 1.0f, tx, ty);
            default: return CAffineMatrix(1.0f + 0.5f * unit(random), 0, 0, 1.0f + 0.5f * unit(random), tx, ty);
        }
    }

    CStagePos NewObject() {
        CStagePos object;
        const auto c = std::uniform_int_distribution<std::size_t>(0, contents.size() - 1)(random);
        NewStageObject(object, contents[c], RandomMatrix(), CFixedCxform(), nullptr);
        return object;
    }

    // The layer joins the root before it gets its objects, so the children are added to a layer
    // that is already part of the stage.
    CStagePos AddLayer(int mode, int count) {
        CStagePos layer;
        NewStageLayer(layer);
        layer.Layer()->mode = mode;
        root.AddLayer(layer);
        for (int i = 0; i < count; ++i) layer.AddChild(NewObject());
        return layer;
    }

    std::vector<CStagePos> Objects() const {
        std::vector<CStagePos> out;
        for (CStagePos layer = root.GetLayersBegin(); layer != root.GetLayersEnd(); ++layer)
            for (CStagePos o = layer.GetChildrenBegin(); o != layer.GetChildrenEnd(); ++o) out.push_back(o);
        return out;
    }

    // Stage points in and around the objects, and some anywhere.
    std::vector<CTwipsPoint> Probes(int count) {
        std::vector<CTwipsPoint> out;
        const std::vector<CStagePos> objects = Objects();
        std::uniform_real_distribution<double> t(-0.1, 1.1);
        std::uniform_int_distribution<int> anywhere(-40000, 40000);
        for (int i = 0; i < count; ++i) {
            // The empty check also protects the draw below, where size() - 1 would wrap around for
            // an empty list.
            if (i % 4 == 0 || objects.empty()) {
                out.push_back({anywhere(random), anywhere(random)});
                continue;
            }
            CStagePos o = objects[std::uniform_int_distribution<std::size_t>(0, objects.size() - 1)(random)];
            CTwipsRect b;
            o.GetBounds(b);
            CTwipsPoint p{static_cast<int32_t>(b.xmin + t(random) * (b.xmax - b.xmin)),
                          static_cast<int32_t>(b.ymin + t(random) * (b.ymax - b.ymin))};
            // Half of them on the border of the bounds, give or take a twip
            // or two, where rounding decides.
            if (i % 2) {
                const int shift = std::uniform_int_distribution<int>(-2, 2)(random);
                // For example, i = 5 puts x near xmax, i = 7 puts x near xmin, i = 9 puts y near
                // ymin and i = 15 puts y near ymax. The other coordinate keeps its random place.
                if (i % 3) p.x = (i % 5 ? b.xmin : b.xmax) + shift;
                else p.y = (i % 5 ? b.ymin : b.ymax) + shift;
            }
            // Up to here the point is in the object's own coordinates; its matrix takes it to the
            // stage.
            CAffineMatrix m;
            o.GetMatrix(m);
            m.TransformPoint(p.x, p.y);
            out.push_back(p);
        }
        return out;
    }

    // One engine serves both building and probing, so an added or removed draw changes the
    // matrices and points that come after it.
    std::mt19937 random;
    CStageRoot root;
    CStagePos group;
    std::vector<CStagePos> contents;
    CRenderSolidFill* fill;
    CRenderLineStyle* line;
};

// Views a hit test maps through: stage twips themselves, a zoom, and a
// turned, scrolled view.
std::vector<CAffineMatrix> Views() {
    CAffineMatrix turned;
    turned.SetRotationAbout(33, 1000, -500);
    turned.tx += 123456;
    return {CAffineMatrix(), CAffineMatrix(0.25f, 0, 0, 0.25f, -7000, 3000), turned};
}

// Compares 400 probes in each of the three views, then 40 rectangles of 6000 x 4000 twips. It
// draws new probes from the scene's engine on each call.
void ExpectSameAnswers(Scene& scene, const char* step) {
    SCOPED_TRACE(step);
    int hits = 0;
    for (const CAffineMatrix& view : Views()) {
        CAffineMatrix toView;
        // HitTest maps its point through the view, so the stage point is first taken back through
        // the inverse and lands near where it began. Both sides get the same rounded x and y.
        view.Invert(toView);
        for (const CTwipsPoint& s : scene.Probes(400)) {
            int32_t x = s.x, y = s.y;
            toView.TransformPoint(x, y);
            CStagePos found;
            const bool hit = scene.root.HitTest(x, y, view, found);
            const CStagePos walked = WalkedHit(scene.root, x, y, view);
            // A failed ASSERT leaves only this function; the calling test goes on with its next
            // step.
            ASSERT_EQ(found, walked) << "at " << x << ", " << y;
            EXPECT_EQ(hit, walked.IsSet());
            hits += hit;
        }
    }
    // Of 1200 probes more than 100 must hit, or the two sides could agree merely by finding
    // nothing.
    EXPECT_GT(hits, 100);
    for (const CTwipsPoint& s : scene.Probes(40)) {
        CTwipsRect rect;
        rect.Set(s.x - 3000, s.y - 2000, s.x + 3000, s.y + 2000);
        ASSERT_EQ(IndexedTouching(scene.root, rect), WalkedTouching(scene.root, rect));
    }
}

TEST(StageSpatialIndexTest, AnswersAsTheTopDownWalkThroughEveryKindOfChange) {
    Scene scene(7);
    ExpectSameAnswers(scene, "built");

    std::vector<CStagePos> objects = scene.Objects();
    // Changes every third object, 40 of the 120, so the index has to mix renewed entries with
    // untouched ones.
    for (std::size_t i = 0; i < objects.size(); i += 3) objects[i].SetMatrix(scene.RandomMatrix());
    ExpectSameAnswers(scene, "matrices set");

    // A shared content grows and another moves its origin.
    CTwipsRect grown;
    scene.contents[0].GetBounds(grown);
    grown.Inflate(2000, 1000);
    scene.contents[0].SetBounds(grown);
    for (CStagePos o : scene.Objects())
        if (o.Content() == scene.contents[3].Content()) {
            o.CenterOrigin();
            break;
        }
    ExpectSameAnswers(scene, "contents changed");

    // Reordering, unlinking, deleting, adding objects and layers.
    objects = scene.Objects();
    CStagePos moved = objects[5];
    moved.UnlinkNode();
    // Object 5 comes from the first layer and object 70 is in the middle one, whose mode is 1, so
    // the moved object can no longer be hit but still counts for rectangles.
    CStagePos::InsertNodeAfter(moved, objects[70]);
    CStagePos doomed = objects[12];
    doomed.UnlinkNode();
    doomed.DeleteObject(true);
    CStagePos layer = scene.root.GetLayersBegin();
    layer.AddChild(scene.NewObject());
    scene.AddLayer(3, 25);
    ExpectSameAnswers(scene, "structure changed");

    // Enough moves at once that the tree is packed again.
    objects = scene.Objects();
    for (CStagePos o : objects) o.SetMatrix(scene.RandomMatrix());
    ExpectSameAnswers(scene, "everything moved");

    scene.root.ClearLayers();
    CStagePos none;
    EXPECT_FALSE(scene.root.HitTest(0, 0, CAffineMatrix(), none));
    EXPECT_EQ(scene.root.GetSpatialIndex().GetCount(), 0u);
}

TEST(StageSpatialIndexTest, MovesRenewOneObjectWithoutPackingAgain) {
    Scene scene(11);
    CStageSpatialIndex& index = scene.root.GetSpatialIndex();
    // Asking for the count brings the index up to date, so the build count read next is a fair
    // baseline.
    EXPECT_EQ(index.GetCount(), 120u);
    const int builds = index.GetBuildCount();
    // A shape whose matrix the index could bound, moved far away.
    CStagePos shape;
    for (CStagePos o : scene.Objects()) {
        CAffineMatrix m;
        o.GetMatrix(m);
        // Comparing m with a matrix built from its own tx and ty accepts any pure move, whatever
        // its offset. The last match is kept.
        if (o.Content() == scene.contents[0].Content() && m == CAffineMatrix(1, 0, 0, 1, m.tx, m.ty)) shape = o;
    }
    ASSERT_TRUE(shape.IsSet());
    shape.SetMatrix(CAffineMatrix(1, 0, 0, 1, 500000, 500000));
    CStagePos found;
    // The other objects end within about 62500 twips of the origin (20000 of offset plus 25 *
    // 1700) or lie tens of millions away, so only the moved shape can be hit here.
    ASSERT_TRUE(scene.root.HitTest(500000 + 10, 500000 + 10, CAffineMatrix(), found));
    EXPECT_EQ(found, shape);
    EXPECT_EQ(index.GetBuildCount(), builds);
    // A layer taken out makes the next query pack again without it.
    CStagePos last = scene.root.GetLayersLast();
    // Unlinking keeps the layer's 40 objects, so the count drops from 120 to 80 and returns to 120
    // once the layer is added again.
    last.UnlinkNode();
    EXPECT_EQ(index.GetCount(), 80u);
    EXPECT_GT(index.GetBuildCount(), builds);
    scene.root.AddLayer(last);
    EXPECT_EQ(index.GetCount(), 120u);
}

TEST(StageSpatialIndexTest, ObjectsOutlivingTheirIndexStayEditable) {
    CStagePos shape, object, layer;
    BuildRectangleShape(shape, 0, 0, 100, 100, nullptr, nullptr, true);
    NewStageLayer(layer);
    {
        CStageRoot root;
        root.AddLayer(layer);
        NewStageObject(object, shape, CAffineMatrix(), CFixedCxform(), nullptr);
        layer.AddChild(object);
        // The count makes the index take in the object; without it there would be nothing tying
        // the object to the index when the root goes.
        EXPECT_EQ(root.GetSpatialIndex().GetCount(), 1u);
        // The layer must leave before the root is destroyed, since it and its object are still
        // used below.
        layer.UnlinkNode();
    }
    // The index is gone; the object it watched still reports its moves.
    object.SetMatrix(CAffineMatrix(2, 0, 0, 2, 10, 10));
    // Taken down from the inside out: the object leaves its layer and is deleted, then the layer's
    // data and node go, and last the shape that the object used.
    object.UnlinkNode();
    object.DeleteObject(true);
    delete layer.Layer();
    delete layer.Node();
    shape.DeleteShape(true, true);
}

}  // namespace
