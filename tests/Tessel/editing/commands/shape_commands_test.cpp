#include "Tessel/editing/commands/shape_commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Tessel/editing/commands/edit_support.h"
#include "Tessel/core/values/byte_stream.h"
#include "Tessel/editor/stage/shape_drawing.h"

namespace {

using edit_test::EditTest;
using edit_test::SignalRecorder;

// One point of a path: the end of the edge that reaches it, with the control
// point of that edge when curved.
struct Point {
    std::int32_t x, y;
    bool curved = false;
    std::int32_t cx = 0, cy = 0;
};
struct PathSpec {
    std::vector<Point> points;  // the first is the start
    bool closed = false;        // a last edge back to the start vertex
    std::int32_t fill1 = 0, fill0 = 0, line = 0;
};

class ShapeCommandsTest : public EditTest {
protected:
    // A shape element drawn from the paths, all in one style group with the
    // given numbers of solid fills and lines, placed at (x, 0).
    CInstance* Draw(const std::vector<PathSpec>& paths, int fills, int lines, std::int32_t x = 0) {
        CStagePos object, group;
        NewShapeObject(object);
        NewOutlineGroup(group);
        object.AddGroup(group);
        COutlineGroup* g = group.Group();
        for (int i = 0; i < fills; ++i) g->fillStyles.Add(new CRenderSolidFill(0xFF000000u | (0x101010u * (i + 3))));
        for (int i = 0; i < lines; ++i) g->lineStyles.Add(new CRenderLineStyle(20 * (i + 1), CColor{0, 0, 0, 255}));
        for (const PathSpec& path : paths) {
            std::vector<CStagePos> vertices;
            for (const Point& p : path.points) {
                NewOutlineVertex(vertices.emplace_back(), p.x, p.y);
                g->AddVertex(vertices.back());
            }
            CStagePos previous;
            const std::size_t edges = path.points.size() - (path.closed ? 0 : 1);
            for (std::size_t i = 0; i < edges; ++i) {
                const std::size_t to = (i + 1) % path.points.size();
                const Point& end = path.points[to];
                CStagePos edge;
                if (end.curved) {
                    CStagePos control;
                    NewControlPoint(control, end.cx, end.cy);
                    g->AddControlPoint(control);
                    NewCurvedEdge(edge, vertices[i], control, vertices[to], path.line, path.fill1, path.fill0);
                } else {
                    NewStraightEdge(edge, vertices[i], vertices[to], path.line, path.fill1, path.fill0);
                }
                previous = g->LinkEdge(edge, previous);
            }
        }
        CTwipsRect bounds;
        object.ComputeBounds(bounds);
        object.SetBounds(bounds);
        auto* shape = new CShapeElement;
        shape->displayObject = object.Get();
        StoreDrawingInShape(object, shape);
        Symbols().AddRef(shape);
        CInstance* instance = AddInstance(shape, x, "S" + std::to_string(x));
        RefreshCurrentScene(false);
        return instance;
    }
    static CStagePos Object(const CInstance* i) { return CStagePos(i->stageObject); }
    static CStagePos Group(const CInstance* i) { return Object(i).GetGroupsBegin(); }
    static COutlineGroup* G(const CInstance* i) { return Group(i).Group(); }
    static CStageObjectList List(const std::vector<CInstance*>& v) {
        CStageObjectList list;
        for (CInstance* i : v) list.Add(Object(i));
        return list;
    }
    // The edge of the path (0-based) at the position.
    static COutlineEdge* EdgeAt(const CInstance* i, int path, int index) {
        CStagePos p = G(i)->GetPathsBegin();
        while (path-- > 0) ++p;
        COutlineEdge* e = p.PathHead()->pathNext;
        while (index-- > 0) e = e->pathNext;
        return e;
    }
    static COutlineVertex* VertexAt(const CInstance* i, std::int32_t x, std::int32_t y) {
        for (COutlineVertex* v : G(i)->vertices)
            if (v->x == x && v->y == y) return v;
        return nullptr;
    }
    // The edges of every path as "x,y>x,y" with "~" for curves, paths split by "|".
    static std::string Edges(const CInstance* i) {
        std::string out;
        for (CStagePos p = G(i)->GetPathsBegin(); p != G(i)->GetPathsEnd(); ++p) {
            if (!out.empty()) out += "|";
            std::string path;
            const COutlineEdge* head = p.PathHead();
            for (const COutlineEdge* e = head->pathNext; e != head; e = e->pathNext) {
                if (!path.empty()) path += " ";
                path += std::to_string(e->start->x) + "," + std::to_string(e->start->y) +
                        (e->kind == kEdgeCurved ? "~" : ">") + std::to_string(e->end->x) + "," +
                        std::to_string(e->end->y);
            }
            out += path;
        }
        return out;
    }

    static PathSpec Square(std::int32_t size, std::int32_t fill1 = 1, std::int32_t line = 0) {
        return {{{0, 0}, {size, 0}, {size, size}, {0, size}}, true, fill1, 0, line};
    }
    static PathSpec Open(std::vector<Point> points, std::int32_t fill1 = 0, std::int32_t line = 1) {
        return {std::move(points), false, fill1, 0, line};
    }
};

TEST_F(ShapeCommandsTest, UndoAndRedoRestoreTheSavedDocument) {
    struct Case {
        const char* name;
        std::function<CInstance*()> draw;
        std::function<std::unique_ptr<CCommand>(CInstance*)> make;
    };
    CRef<CRenderFill> red(new CRenderSolidFill(0xFFFF0000u));
    CRef<CRenderLineStyle> thick(new CRenderLineStyle(100, CColor{0, 255, 0, 255}));
    const auto square = [&] { return Draw({Square(1000)}, 1, 0); };
    const auto stroked = [&] { return Draw({Square(1000, 1, 1)}, 1, 1); };
    const auto twoPaths = [&] { return Draw({Square(1000, 2), PathSpec{{{200, 200}, {400, 200}, {400, 400}}, true, 2, 1}}, 2, 0); };
    const auto openPath = [&] {
        return Draw({Open({{0, 0}, {500, 0}, {500, 500, true, 900, 200}, {0, 500}})}, 0, 1);
    };
    const std::vector<Case> cases = {
        {"fill a single-fill shape", square, [&](CInstance* i) { return std::make_unique<CFillShapesCommand>(List({i}), red.Get(), true); }},
        {"fill a closed shape of two paths", twoPaths,
         [&](CInstance* i) { return std::make_unique<CFillShapesCommand>(List({i}), red.Get(), true); }},
        {"remove the fills", twoPaths,
         [&](CInstance* i) { return std::make_unique<CFillShapesCommand>(List({i}), nullptr, false); }},
        {"stroke a shape without lines", square,
         [&](CInstance* i) { return std::make_unique<CStrokeShapesCommand>(List({i}), thick.Get()); }},
        {"stroke a stroked shape", stroked,
         [&](CInstance* i) { return std::make_unique<CStrokeShapesCommand>(List({i}), thick.Get()); }},
        {"remove the lines", stroked, [&](CInstance* i) { return std::make_unique<CStrokeShapesCommand>(List({i}), nullptr); }},
        {"replace a fill style", twoPaths,
         [&](CInstance* i) { return std::make_unique<CChangeFillStyleCommand>(i->element, Group(i), 2, red.Get()); }},
        {"take a fill index off", twoPaths,
         [&](CInstance* i) { return std::make_unique<CChangeFillStyleCommand>(i->element, Group(i), 1, nullptr); }},
        {"replace a line style", stroked,
         [&](CInstance* i) { return std::make_unique<CChangeLineStyleCommand>(i->element, Group(i), 1, thick.Get()); }},
        {"take a line index off", stroked,
         [&](CInstance* i) { return std::make_unique<CChangeLineStyleCommand>(i->element, Group(i), 1, nullptr); }},
        {"insert a point on a straight edge", square,
         [&](CInstance* i) { return CInsertPointCommand::Create(Object(i), Group(i), CStagePos(EdgeAt(i, 0, 0)), 300, 10); }},
        {"insert a point on a curve", openPath,
         [&](CInstance* i) { return CInsertPointCommand::Create(Object(i), Group(i), CStagePos(EdgeAt(i, 0, 1)), 700, 250); }},
        {"remove an inner point", openPath,
         [&](CInstance* i) { return std::make_unique<CReshapePointCommand>(Object(i), Group(i), CStagePos(VertexAt(i, 500, 0))); }},
        {"remove a point of a closed path", stroked,
         [&](CInstance* i) { return std::make_unique<CReshapePointCommand>(Object(i), Group(i), CStagePos(VertexAt(i, 0, 0))); }},
        {"bend a straight edge", square,
         [&](CInstance* i) { return CBendEdgeCommand::Create(Object(i), Group(i), CStagePos(EdgeAt(i, 0, 0)), 0.5, 500, -300); }},
        {"straighten a curve", openPath,
         [&](CInstance* i) { return CBendEdgeCommand::Create(Object(i), Group(i), CStagePos(EdgeAt(i, 0, 1)), 0.5, 500, 250); }},
        {"move points", square,
         [&](CInstance* i) {
             CStageObjectList vertices;
             vertices.Add(CStagePos(VertexAt(i, 1000, 1000)));
             return std::make_unique<CMovePointsCommand>(Object(i), Group(i), vertices, CTwipsPoint(1500, 1300));
         }},
        {"move a control point", openPath,
         [&](CInstance* i) {
             return std::make_unique<CMoveControlPointCommand>(Object(i), Group(i),
                                                               CStagePos(*G(i)->controlPoints.begin()), CTwipsPoint(-100, 50));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewDocument();
        CInstance* instance = c.draw();
        const CElementId before = instance->element->elementId;
        std::unique_ptr<CCommand> command = c.make(instance);
        ASSERT_NE(command, nullptr);
        CheckUndoRedo(std::move(command));
        // Each state of the shape has its own id.
        EXPECT_FALSE(instance->element->elementId == before);
        ASSERT_TRUE(Manager().Undo());
        EXPECT_TRUE(instance->element->elementId == before);
        // Discarding the undone command frees what it made (checked under ASan);
        // the next case discards its executed command with the document.
        Manager().Clear();
        ASSERT_TRUE(Manager().Execute(c.make(instance)));
    }
}

// A shape whose records were never written from its outline (as a document
// or a converter may give them): the first edit encodes the outline anew,
// and undo must still give back the records the shape held, byte for byte.
TEST_F(ShapeCommandsTest, UndoGivesBackTheRecordsOfAShapeNeverStoredBack) {
    const auto bytes = [](const CElement& element) {
        CByteWriter writer;
        element.Save(writer);
        std::vector<std::uint8_t> out(writer.GetSize());
        writer.Flatten(out.data());
        return out;
    };
    CRef<CRenderFill> red(new CRenderSolidFill(0xFFFF0000u));
    CRef<CRenderLineStyle> thick(new CRenderLineStyle(100, CColor{0, 255, 0, 255}));
    struct Case {
        const char* name;
        std::function<std::unique_ptr<CCommand>(CInstance*)> make;
    };
    const std::vector<Case> cases = {
        {"fill", [&](CInstance* i) { return std::make_unique<CFillShapesCommand>(List({i}), red.Get(), true); }},
        {"stroke", [&](CInstance* i) { return std::make_unique<CStrokeShapesCommand>(List({i}), thick.Get()); }},
        {"replace the fill style",
         [&](CInstance* i) { return std::make_unique<CChangeFillStyleCommand>(i->element, Group(i), 1, red.Get()); }},
        {"insert a point",
         [&](CInstance* i) { return CInsertPointCommand::Create(Object(i), Group(i), CStagePos(EdgeAt(i, 0, 0)), 300, 0); }},
        {"bend an edge",
         [&](CInstance* i) { return CBendEdgeCommand::Create(Object(i), Group(i), CStagePos(EdgeAt(i, 0, 0)), 0.5, 500, -300); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewDocument();
        CShapeElement* shape = NewShape(1000);
        CInstance* instance = AddInstance(shape, 0, "S");
        RefreshCurrentScene(false);
        // Encoding the outline as it stands already gives other records.
        CShapeElement encoded;
        StoreDrawingInShape(GetElementOutline(shape), &encoded);
        encoded.elementId = shape->elementId;
        encoded.name = shape->name;
        ASSERT_NE(bytes(encoded), bytes(*shape));

        // Undo gives back the saved document of before, the shape's own
        // records with it; redo the first edit's.
        CheckUndoRedo(c.make(instance));
        ASSERT_TRUE(Manager().Undo());
        EXPECT_EQ(shape->records.size(), 5u);
    }
}

TEST_F(ShapeCommandsTest, FillTargetsAndOutcomes) {
    CRef<CRenderFill> red(new CRenderSolidFill(0xFFFF0000u));
    // An open path with two fill styles can be neither filled nor kept.
    CInstance* open = Draw({Open({{0, 0}, {500, 0}, {500, 500}}, 1)}, 2, 1);
    auto nothing = std::make_unique<CFillShapesCommand>(List({open}), red.Get(), true);
    EXPECT_TRUE(nothing->GetChildren().empty());
    EXPECT_FALSE(Manager().Execute(std::move(nothing)));
    EXPECT_FALSE(Manager().CanUndo());

    // A closed shape of two paths: the outer ring becomes 1 / 0, the hole stays.
    CInstance* holed = Draw({Square(1000, 2), PathSpec{{{200, 200}, {400, 200}, {400, 400}}, true, 2, 1}}, 2, 0, 3000);
    // A shape placed twice is filled once.
    CInstance* twice = AddInstance(holed->element, 6000, "again");
    RefreshCurrentScene(false);
    auto fill = std::make_unique<CFillShapesCommand>(List({holed, twice}), red.Get(), true);
    EXPECT_EQ(fill->GetChildren().size(), 1u);
    ASSERT_TRUE(Manager().Execute(std::move(fill)));
    EXPECT_EQ(G(holed)->fillStyles.GetCount(), 1);
    EXPECT_EQ(G(holed)->fillStyles.GetAt(1), red.Get());
    EXPECT_EQ(std::make_pair(EdgeAt(holed, 0, 2)->fill1, EdgeAt(holed, 0, 2)->fill0), std::make_pair(1, 0));
    EXPECT_EQ(std::make_pair(EdgeAt(holed, 1, 0)->fill1, EdgeAt(holed, 1, 0)->fill0), std::make_pair(2, 1));
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(G(holed)->fillStyles.GetCount(), 2);
    EXPECT_EQ(EdgeAt(holed, 0, 2)->fill1, 2);
}

TEST_F(ShapeCommandsTest, GradientsKeepTheirPlacementOnTheSameKindAndAreFittedOtherwise) {
    CRef<CRenderFill> gradient(new CRenderLinearGradient);
    const CAffineMatrix placed(0.5f, 0, 0, 0.5f, 111, 222);
    gradient->SetMatrix(placed);
    CInstance* square = Draw({Square(1000)}, 1, 0);
    ASSERT_TRUE(Manager().Execute(std::make_unique<CFillShapesCommand>(List({square}), gradient.Get(), true)));
    // Fitted to the shape's bounds: not the placement the tool held.
    CRenderFill* applied = G(square)->fillStyles.GetAt(1);
    EXPECT_NE(applied, gradient.Get());
    EXPECT_NE(applied->GetMatrix(), placed);
    const CAffineMatrix fitted = applied->GetMatrix();

    // A second gradient of the same kind keeps the placement of the first.
    CRef<CRenderFill> other(new CRenderLinearGradient);
    other->SetMatrix(placed);
    ASSERT_TRUE(Manager().Execute(std::make_unique<CFillShapesCommand>(List({square}), other.Get(), true)));
    EXPECT_EQ(G(square)->fillStyles.GetAt(1)->GetMatrix(), fitted);
}

TEST_F(ShapeCommandsTest, StrokeAndRemoveLinesOnShapesWithoutLines) {
    CRef<CRenderLineStyle> thick(new CRenderLineStyle(100, CColor{0, 255, 0, 255}));
    CInstance* square = Draw({Square(1000)}, 1, 0);
    const auto snapshot = Snapshot();
    // Removing lines from a shape that has none records nothing.
    ASSERT_TRUE(Manager().Execute(std::make_unique<CStrokeShapesCommand>(List({square}), nullptr)));
    EXPECT_EQ(G(square)->lineStyles.GetCount(), 0);
    EXPECT_EQ(EdgeAt(square, 0, 0)->line, 0);
    // Stroking and undoing leaves no line style behind.
    ASSERT_TRUE(Manager().Execute(std::make_unique<CStrokeShapesCommand>(List({square}), thick.Get())));
    EXPECT_EQ(G(square)->lineStyles.GetCount(), 1);
    EXPECT_EQ(EdgeAt(square, 0, 3)->line, 1);
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(G(square)->lineStyles.GetCount(), 0);
    EXPECT_EQ(EdgeAt(square, 0, 3)->line, 0);
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Snapshot(), snapshot);
}

TEST_F(ShapeCommandsTest, PageCommandsNotifyOnRedoAndUndoOnly) {
    CRef<CRenderFill> red(new CRenderSolidFill(0xFFFF0000u));
    CInstance* square = Draw({Square(1000, 1, 1)}, 1, 1);
    SignalRecorder signals({"ModifyCurrentScene2", "ChangeFillStyle", "ChangeLineStyle"});
    ASSERT_TRUE(Manager().Execute(std::make_unique<CChangeFillStyleCommand>(square->element, Group(square), 1, red.Get())));
    EXPECT_EQ(signals.Take(), std::vector<std::string>{"ModifyCurrentScene2"});
    EXPECT_EQ(G(square)->fillStyles.GetAt(1), red.Get());
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(signals.Take(), (std::vector<std::string>{"ModifyCurrentScene2", "ChangeFillStyle"}));
    ASSERT_TRUE(Manager().Redo());
    EXPECT_EQ(signals.Take(), (std::vector<std::string>{"ModifyCurrentScene2", "ChangeFillStyle"}));

    ASSERT_TRUE(Manager().Execute(std::make_unique<CChangeLineStyleCommand>(square->element, Group(square), 1, nullptr)));
    EXPECT_EQ(signals.Take(), std::vector<std::string>{"ModifyCurrentScene2"});
    // The style stays in the table; the edges lose the index.
    EXPECT_EQ(G(square)->lineStyles.GetCount(), 1);
    EXPECT_EQ(EdgeAt(square, 0, 0)->line, 0);
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(signals.Take(), (std::vector<std::string>{"ModifyCurrentScene2", "ChangeLineStyle"}));
    EXPECT_EQ(EdgeAt(square, 0, 0)->line, 1);
}

TEST_F(ShapeCommandsTest, InsertPoint) {
    CInstance* open = Draw({Open({{0, 0}, {500, 0}, {500, 500, true, 900, 200}, {0, 500}})}, 0, 1);
    // A click nearest to an end of the edge splits nothing.
    EXPECT_EQ(CInsertPointCommand::Create(Object(open), Group(open), CStagePos(EdgeAt(open, 0, 0)), -50, 0), nullptr);
    EXPECT_EQ(CInsertPointCommand::Create(Object(open), Group(open), CStagePos(EdgeAt(open, 0, 0)), 600, -10), nullptr);

    ASSERT_TRUE(Manager().Execute(CInsertPointCommand::Create(Object(open), Group(open), CStagePos(EdgeAt(open, 0, 0)), 200, 30)));
    EXPECT_EQ(Edges(open), "0,0>200,0 200,0>500,0 500,0~500,500 500,500>0,500");
    // The curve splits into two curves; the two halves' controls replace its one.
    ASSERT_TRUE(Manager().Execute(CInsertPointCommand::Create(Object(open), Group(open), CStagePos(EdgeAt(open, 0, 2)), 900, 250)));
    EXPECT_EQ(G(open)->controlPoints.size(), 2u);
    EXPECT_EQ(EdgeAt(open, 0, 3)->kind, kEdgeCurved);
    EXPECT_EQ(EdgeAt(open, 0, 2)->end, EdgeAt(open, 0, 3)->start);
    ASSERT_TRUE(Manager().Undo());
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Edges(open), "0,0>500,0 500,0~500,500 500,500>0,500");
    EXPECT_EQ(G(open)->controlPoints.size(), 1u);
    EXPECT_EQ(G(open)->vertices.size(), 4u);
}

TEST_F(ShapeCommandsTest, RemovePoint) {
    // The middle vertex of a three-edge open path: its two edges become one.
    CInstance* open = Draw({Open({{0, 0}, {500, 0}, {500, 500, true, 900, 200}, {0, 500}})}, 0, 1);
    ASSERT_TRUE(Manager().Execute(std::make_unique<CReshapePointCommand>(Object(open), Group(open), CStagePos(VertexAt(open, 500, 0)))));
    EXPECT_EQ(Edges(open), "0,0>500,500 500,500>0,500");
    // The curve went, and its control point with it.
    EXPECT_TRUE(G(open)->controlPoints.empty());
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Edges(open), "0,0>500,0 500,0~500,500 500,500>0,500");
    EXPECT_EQ(G(open)->controlPoints.size(), 1u);

    // A path's first vertex: the first edge goes.
    ASSERT_TRUE(Manager().Execute(std::make_unique<CReshapePointCommand>(Object(open), Group(open), CStagePos(VertexAt(open, 0, 0)))));
    EXPECT_EQ(Edges(open), "500,0~500,500 500,500>0,500");
    ASSERT_TRUE(Manager().Undo());

    // Two neighbouring inner points in turn, the second joining onto the first's join.
    CInstance* zigzag = Draw({Open({{0, 0}, {100, 0}, {200, 0}, {300, 0}})}, 0, 1, 4000);
    ASSERT_TRUE(Manager().Execute(std::make_unique<CReshapePointCommand>(Object(zigzag), Group(zigzag), CStagePos(VertexAt(zigzag, 100, 0)))));
    ASSERT_TRUE(Manager().Execute(std::make_unique<CReshapePointCommand>(Object(zigzag), Group(zigzag), CStagePos(VertexAt(zigzag, 200, 0)))));
    EXPECT_EQ(Edges(zigzag), "0,0>300,0");
    ASSERT_TRUE(Manager().Undo());
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Edges(zigzag), "0,0>100,0 100,0>200,0 200,0>300,0");
}

TEST_F(ShapeCommandsTest, BendEdge) {
    CInstance* square = Draw({Square(1000)}, 1, 0, 700);
    CStagePos edge(EdgeAt(square, 0, 0));
    // No curve passes through a point at the ends of the edge's parameter range.
    EXPECT_EQ(CBendEdgeCommand::Create(Object(square), Group(square), edge, 0.0, 1200, -300), nullptr);
    EXPECT_EQ(CBendEdgeCommand::Create(Object(square), Group(square), edge, 1.0, 1200, -300), nullptr);
    CInstance* dot = Draw({Open({{50, 50}, {50, 50}})}, 0, 1, 3000);
    EXPECT_EQ(CBendEdgeCommand::Create(Object(dot), Group(dot), CStagePos(EdgeAt(dot, 0, 0)), 0.5, 3100, 100), nullptr);

    // The drag end is in stage twips: the object sits at x = 700. At t = 0.5
    // the control lands twice as far from the chord as the point.
    ASSERT_TRUE(Manager().Execute(CBendEdgeCommand::Create(Object(square), Group(square), edge, 0.5, 1200, -20)));
    EXPECT_EQ(EdgeAt(square, 0, 0)->kind, kEdgeStraight);
    ASSERT_TRUE(Manager().Undo());
    ASSERT_TRUE(Manager().Execute(CBendEdgeCommand::Create(Object(square), Group(square), edge, 0.5, 1200, -21)));
    const COutlineEdge* bent = EdgeAt(square, 0, 0);
    ASSERT_EQ(bent->kind, kEdgeCurved);
    EXPECT_EQ(static_cast<const COutlineCurvedEdge*>(bent)->control->y, -42);
    EXPECT_EQ(G(square)->controlPoints.size(), 1u);
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(EdgeAt(square, 0, 0), edge.Edge());
    EXPECT_TRUE(G(square)->controlPoints.empty());
}

// A Reshape or fill edit repaints the stage where the shape changed, and
// there as a repaint of the whole view draws it: the canvas is marked with
// a colour no shape has before each step, and after it every pixel the step
// repainted must be the whole repaint's, and every pixel it left marked
// must be one the step did not change. A zigzag band wider than the view,
// filled and outlined, with curves, is placed twice (once turned and
// scaled), under a rectangle of another element; at two zooms.
TEST_F(ShapeCommandsTest, EditsRepaintWhereTheShapeChangedAsAWholeRepaintDraws) {
    constexpr std::uint32_t kMarker = 0x123456u;
    CStageEditor& editor = GetStageEditor();
    CTwipsRect view;
    editor.GetViewRect(view);
    PathSpec band{{}, true, 1, 0, 1};
    constexpr int kTeeth = 120;
    for (int i = 0; i <= kTeeth; ++i) {
        const std::int32_t x = view.xmin - 3000 + i * 110, y = view.ymin + 2600 + (i % 2) * 400 + (i * 37) % 90;
        if (i % 7 == 3)
            band.points.push_back({x, y, true, x - 55, y - 500});
        else
            band.points.push_back({x, y});
    }
    band.points.push_back({view.xmin - 3000 + kTeeth * 110, view.ymin + 4500});
    band.points.push_back({view.xmin - 3000, view.ymin + 4500, true, view.xmin - 2000, view.ymin + 5500});
    CInstance* zigzag = Draw({band}, 2, 1);
    auto turned = std::make_unique<CInstance>(zigzag->element, CMatrix(0.5f, 0.4f, 0.3f, -0.2f, 2500, 300), CCxform());
    Scene().instances.push_back(std::move(turned));
    AddInstance(NewShape(1500, 900), view.xmin + 3000);
    RefreshCurrentScene(false);
    auto* line = new CRenderLineStyle(90, CColor{200, 30, 30, 255});
    CRef<CRenderLineStyle> wide(line);
    CRef<CRenderFill> green(new CRenderSolidFill(0xFF20A040u));

    const auto pixels = [&] {
        std::vector<std::uint32_t> out;
        const CRasterCanvas& canvas = editor.GetCanvas();
        for (int y = 0; y < editor.GetState()->viewHeight; ++y)
            for (int x = 0; x < editor.GetState()->viewWidth; ++x) out.push_back(canvas.GetPixel(x, y) & 0xFFFFFFu);
        return out;
    };
    // local: the step changes a part of the shape, which a part of the view
    // shows (a fill or a stroke may change all of it).
    const auto check = [&](const std::string& what, const std::function<void()>& step, bool local) {
        SCOPED_TRACE(what);
        editor.RepaintAll();
        const std::vector<std::uint32_t> before = pixels();
        CRasterCanvas& canvas = editor.GetCanvas();
        const CColor colour = canvas.GetColor();
        canvas.SetColor(CColor(0xFF000000u | kMarker));
        canvas.Clear();
        canvas.SetColor(colour);
        step();
        const std::vector<std::uint32_t> partial = pixels();
        editor.RepaintAll();
        const std::vector<std::uint32_t> whole = pixels();
        int wrong = 0, kept = 0, changed = 0;
        for (std::size_t k = 0; k < whole.size(); ++k) {
            changed += whole[k] != before[k];
            if (partial[k] == kMarker) {
                ++kept;
                wrong += whole[k] != before[k];
            } else {
                wrong += partial[k] != whole[k];
            }
        }
        EXPECT_EQ(wrong, 0);
        // Something changed, and a local step left some of the view alone.
        EXPECT_GT(changed, 0);
        if (local) EXPECT_GT(kept, 0);
    };
    const auto edge = [&](int index) { return CStagePos(EdgeAt(zigzag, 0, index)); };
    for (const int zoom : {100, 300}) {
        SCOPED_TRACE(testing::Message() << "zoom " << zoom);
        editor.SetZoomCentered(zoom);
        const auto redoAndUndo = [&](const std::string& what, std::unique_ptr<CCommand> command, bool local = true) {
            ASSERT_NE(command, nullptr) << what;
            check(what, [&] { ASSERT_TRUE(Manager().Execute(std::move(command))); }, local);
            check(what + ", undone", [&] { ASSERT_TRUE(Manager().Undo()); }, local);
            check(what + ", redone", [&] { ASSERT_TRUE(Manager().Redo()); }, local);
            ASSERT_TRUE(Manager().Undo());
        };
        // Edges near the middle of the view, which both zooms show. The
        // drag's end is in stage twips; the band's first instance is not
        // moved.
        const COutlineEdge* e = edge(62).Edge();
        redoAndUndo("bend", CBendEdgeCommand::Create(Object(zigzag), Group(zigzag), edge(62), 0.4,
                                                      (e->start->x + e->end->x) / 2, e->start->y - 400));
        const COutlineEdge* curve = edge(65).Edge();
        ASSERT_EQ(curve->kind, kEdgeCurved);
        const COutlineVertex* control = static_cast<const COutlineCurvedEdge*>(curve)->control;
        redoAndUndo("control point", std::make_unique<CMoveControlPointCommand>(
                                         Object(zigzag), Group(zigzag), CStagePos(const_cast<COutlineVertex*>(control)),
                                         CTwipsPoint(control->x + 400, control->y + 900)));
        CStageObjectList moved;
        const COutlineVertex* point = edge(60).Edge()->end;
        moved.Add(CStagePos(const_cast<COutlineVertex*>(point)));
        redoAndUndo("points", std::make_unique<CMovePointsCommand>(Object(zigzag), Group(zigzag), moved,
                                                                  CTwipsPoint(point->x + 150, point->y - 600)));
        redoAndUndo("remove point", std::make_unique<CReshapePointCommand>(Object(zigzag), Group(zigzag),
                                                                           CStagePos(edge(67).Edge()->end)));
        redoAndUndo("fill", std::make_unique<CFillShapeCommand>(zigzag->element, green.Get()), false);
        redoAndUndo("stroke", std::make_unique<CStrokeShapeCommand>(zigzag->element, wide.Get()), false);
    }
}

TEST_F(ShapeCommandsTest, MovingPointsMovesTheCoincidentVerticesAndBack) {
    // Two paths meeting at (500, 0).
    CInstance* shape = Draw({Open({{0, 0}, {500, 0}}), Open({{500, 0}, {500, 500}})}, 0, 1);
    CStageObjectList coincident;
    for (COutlineVertex* v : G(shape)->vertices)
        if (v->x == 500 && v->y == 0) coincident.Add(CStagePos(v));
    ASSERT_EQ(coincident.GetCount(), 2);
    ASSERT_TRUE(Manager().Execute(std::make_unique<CMovePointsCommand>(Object(shape), Group(shape), coincident, CTwipsPoint(600, 100))));
    EXPECT_EQ(Edges(shape), "0,0>600,100|600,100>500,500");
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Edges(shape), "0,0>500,0|500,0>500,500");
    // The vertex set is still ordered after the moves.
    EXPECT_TRUE(std::is_sorted(G(shape)->vertices.begin(), G(shape)->vertices.end(), COutlineVertexLess()));
}

}  // namespace
