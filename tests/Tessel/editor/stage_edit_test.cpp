/*
 * Runs the stage editor's editing calls against a factory of dummy commands, so the tests see
 * which command was asked for and with what arguments, while the commands change nothing on the
 * stage. The factory stores the arguments, logs the type and returns a command with a preset
 * result; the editor executes it and keeps it in the history if it succeeds. The tests then
 * compare the log, the stored arguments and the history size. The log builds up through a test, so
 * later expectations depend on the earlier calls.
 */
#include <gtest/gtest.h>

#include "stage_editor_fixture.h"

namespace {

using stage_test::StageFixture;

class FakeCommand : public CCommand {
public:
    FakeCommand(std::int32_t type, bool succeeds) : CCommand(type), m_succeeds(succeeds) {}
    bool Execute() override { return m_succeeds; }
    bool Unexecute() override { return true; }

private:
    bool m_succeeds;
};

// Makes commands of the right type and remembers what each was asked.
class RecordingFactory : public IStageCommandFactory {
public:
    // The factory methods that return a command all end here, so types holds the order of
    // requests, failed commands included. succeed is copied into the command as it is made;
    // changing it later affects the next command, not one already in the history.
    std::unique_ptr<CCommand> Make(std::int32_t type) {
        types.push_back(type);
        return std::make_unique<FakeCommand>(type, succeed);
    }
    std::unique_ptr<CCommand> MakeTransform(const CStageObjectList& objects,
                                            const std::vector<CAffineMatrix>& m) override {
        count = objects.GetCount();
        matrices = m;
        return Make(kTransformCommandType);
    }
    std::unique_ptr<CCommand> MakeBendEdge(const CBendRecord&, double, const CTwipsPoint& p) override {
        point = p;
        return Make(kBendEdgeCommandType);
    }
    std::unique_ptr<CCommand> MakeMovePoints(const CReshapeRecord&, const CTwipsPoint& p) override {
        point = p;
        return Make(kMovePointsCommandType);
    }
    std::unique_ptr<CCommand> MakeMoveControlPoint(const CReshapeRecord&, const CTwipsPoint& p) override {
        point = p;
        return Make(kMoveControlPointCommandType);
    }
    std::unique_ptr<CCommand> MakeDrawShape(CStagePos shape) override {
        drawn.push_back(shape);
        return Make(kDrawShapeCommandType);
    }
    std::unique_ptr<CCommand> MakeMoveTransformCenter(CStagePos, std::int32_t x, std::int32_t y) override {
        point = {x, y};
        return Make(kMoveTransformCenterCommandType);
    }
    std::unique_ptr<CCommand> MakeStrokeShapes(const CStageObjectList& objects, CRenderLineStyle* style) override {
        count = objects.GetCount();
        line = style;
        return Make(kStrokeShapesCommandType);
    }
    std::unique_ptr<CCommand> MakeFillShapes(const CStageObjectList& objects, CRenderFill* f, bool fit) override {
        count = objects.GetCount();
        fill = f;
        fitted = fit;
        // f is null when a fill is being removed. The matrix is copied so that a test can check it
        // after the call without touching the fill, which need not exist by then.
        if (f) fillMatrix = f->GetMatrix();
        return Make(kFillShapesCommandType);
    }
    std::unique_ptr<CCommand> MakeTransformFill(CStagePos, CRenderFill*, const CAffineMatrix& m) override {
        fillMatrix = m;
        return Make(200);
    }
    bool CanShapeTakeFill(CStagePos, CStagePos, const CRenderFill*) override { return takesFill; }

    bool succeed = true;
    bool takesFill = true;
    std::vector<std::int32_t> types;
    std::vector<CStagePos> drawn;
    int count = -1;
    std::vector<CAffineMatrix> matrices;
    CTwipsPoint point;
    CRenderLineStyle* line = nullptr;
    CRenderFill* fill = nullptr;
    bool fitted = false;
    CAffineMatrix fillMatrix;
};

class StageEditTest : public StageFixture {
protected:
    void SetUp() override {
        StageFixture::SetUp();
        editor.SetCommandFactory(&factory);
    }
    void TearDown() override {
        // Drawn shapes were handed to commands that kept nothing.
        for (CStagePos& shape : factory.drawn) shape.DeleteShape(true, true);
        StageFixture::TearDown();
    }
    std::size_t History() { return editor.GetCommandManager().GetHistory().size(); }

    RecordingFactory factory;
};

TEST_F(StageEditTest, ExecutorsRunOneCommandOfTheirType) {
    Open();
    CStagePos box = AddRectangle(0, 0, 1000, 1000, 0xFFFF0000u, nullptr, CAffineMatrix(1, 0, 0, 1, 1000, 0));
    CStageObjectList list;
    list.Add(box);
    EXPECT_TRUE(editor.ExecuteTransform(list, {CAffineMatrix(2, 0, 0, 2, 0, 0)}));
    EXPECT_EQ(factory.count, 1);
    EXPECT_TRUE(editor.ExecuteMoveTransformCenter(box, 40, 50));
    EXPECT_TRUE(editor.ExecuteBendEdge(CBendRecord{box, CStagePos(), CStagePos()}, 0.5, {7, 8}));

    CReshapeRecord reshape;
    reshape.object = box;
    reshape.mode = CReshapeRecord::kMovePoints;
    // The box is placed with a translation of 1000, 0, so the stage point 1500, 200 reaches the
    // factory as 1500 - 1000 = 500, 200, and the point 1000, 0 further down becomes 0, 0.
    EXPECT_TRUE(editor.ExecuteReshape(reshape, 1500, 200));
    EXPECT_EQ(factory.point, CTwipsPoint(500, 200));  // the object's local twips
    reshape.mode = CReshapeRecord::kMoveControlPoint;
    EXPECT_TRUE(editor.ExecuteReshape(reshape, 1000, 0));
    EXPECT_EQ(factory.point, CTwipsPoint(0, 0));
    // 3 is neither of the two modes used above. The call fails without requesting a command, which
    // is why the expected list has nothing between 111 and 101.
    reshape.mode = 3;
    EXPECT_FALSE(editor.ExecuteReshape(reshape, 0, 0));

    const CTwipsPoint outer[3] = {{0, -100}, {100, 100}, {-100, 100}};
    const CTwipsPoint inner[3] = {{30, 0}, {0, 50}, {-30, 0}};
    EXPECT_TRUE(editor.AddStarShape(outer, inner, 3));
    CPenPath pen;
    pen.AddLine(400, 0);
    EXPECT_TRUE(editor.AddPenShape(pen));
    ASSERT_EQ(factory.drawn.size(), 2u);
    EXPECT_EQ(factory.drawn[0].GetGroupsBegin().Group()->EdgeCount(), 6);

    // One entry per successful call, in call order; the two 101s are the star and the pen shape.
    // The types are written as numbers, so a changed command constant fails here.
    const std::vector<std::int32_t> expected = {103, 108, 136, 110, 111, 101, 101};
    EXPECT_EQ(factory.types, expected);
    EXPECT_EQ(History(), expected.size());

    // A failing command is reported and not kept; without a factory nothing runs.
    factory.succeed = false;
    EXPECT_FALSE(editor.ExecuteTransform(list, {}));
    EXPECT_EQ(History(), expected.size());
    editor.SetCommandFactory(nullptr);
    EXPECT_FALSE(editor.ExecuteDrawShape(box));
    EXPECT_FALSE(editor.AddStarShape(outer, inner, 3));  // the built shape is freed
}

TEST_F(StageEditTest, CurrentStylesApplyToTheSelectionByOneCommand) {
    Open();
    auto* line = new CRenderLineStyle(100, CColor(0xFF00FF00u));
    line->AddRef();
    editor.SetLineStyle(line);  // nothing selected: only made current
    EXPECT_EQ(editor.GetCurrentLineStyle(), line);
    // The count is 1 after the test's AddRef and 2 once the editor holds the style as current, so
    // the Release at the end of the test leaves the editor's reference in place.
    EXPECT_EQ(line->GetRefCount(), 2);
    EXPECT_EQ(History(), 0u);
    CStageObjectList list;
    list.Add(AddRectangle(0, 0, 100, 100));
    list.Add(AddRectangle(200, 0, 300, 100));
    editor.SetSelection(list, false);
    // The style is already current, but that does not stop the command now that objects are
    // selected. One command takes both objects, hence a single type and a count of 2.
    editor.SetLineStyle(line);
    EXPECT_EQ(factory.types, std::vector<std::int32_t>{kStrokeShapesCommandType});
    EXPECT_EQ(factory.count, 2);
    EXPECT_EQ(factory.line, line);
    editor.SetFillStyle(nullptr);  // no fill: removes the fill of the selection
    EXPECT_EQ(factory.types.back(), kFillShapesCommandType);
    EXPECT_EQ(factory.fill, nullptr);
    EXPECT_TRUE(factory.fitted);
    EXPECT_EQ(editor.GetCurrentFillStyle(), nullptr);
    EXPECT_EQ(History(), 2u);
    line->Release();
}

TEST_F(StageEditTest, OneClickStrokeAndFillHitOrDoNothing) {
    Open();
    // The 3200 x 1600 box shifted by 1000, 1000 covers x 1000 to 4200 and y 1000 to 2600, so 1000,
    // 1500 lies on its left edge and 2000, 1500 inside it.
    CStagePos wide = AddRectangle(0, 0, 3200, 1600, 0xFFFF0000u, nullptr, CAffineMatrix(1, 0, 0, 1, 1000, 1000));
    // A miss runs nothing.
    EXPECT_FALSE(editor.StrokeEdgeAt(9000, 9000));
    EXPECT_FALSE(editor.FillRegionAt(9000, 9000));
    EXPECT_TRUE(factory.types.empty());
    // On an edge: the shape is stroked with the current line style.
    EXPECT_TRUE(editor.StrokeEdgeAt(1000, 1500));
    EXPECT_EQ(factory.types, std::vector<std::int32_t>{kStrokeShapesCommandType});
    EXPECT_EQ(factory.line, editor.GetCurrentLineStyle());
    // A solid fill is fitted to the shape.
    EXPECT_TRUE(editor.FillRegionAt(2000, 1500));
    EXPECT_TRUE(factory.fitted);
    EXPECT_EQ(factory.fill, editor.GetCurrentFillStyle());
    // A radial fill is centred at the click and spans the shape.
    auto* radial = new CRenderRadialGradient();
    radial->AddStop(CColor(0xFFFFFFFFu), 0);
    radial->AddStop(CColor(0xFF000000u), 255);
    radial->AddRef();
    // Nothing is selected, so this makes the gradient current without running a command.
    editor.SetFillStyle(radial);
    EXPECT_TRUE(editor.IsOverGradientRegion(2000, 1500));
    EXPECT_TRUE(editor.FillRegionAt(2000, 1500));
    EXPECT_FALSE(factory.fitted);
    // The matrix goes on a copy: set on the current fill itself, it would carry this shape's scale
    // and centre into later fills.
    EXPECT_NE(factory.fill, radial);
    // The scales follow the shape's size: 3200 / 32768 = 0.09765625 across and 1600 / 32768 =
    // 0.048828125 down. The centre is the click in the shape's own twips, 2000 - 1000 and 1500 -
    // 1000.
    EXPECT_FLOAT_EQ(factory.fillMatrix.a, 0.09765625f);
    EXPECT_FLOAT_EQ(factory.fillMatrix.d, 0.048828125f);
    EXPECT_EQ(factory.fillMatrix.tx, 1000);
    EXPECT_EQ(factory.fillMatrix.ty, 500);
    EXPECT_EQ(radial->GetMatrix(), CAffineMatrix());  // the current fill is untouched
    radial->Release();
    factory.takesFill = false;
    EXPECT_FALSE(editor.IsOverFillableRegion(2000, 1500));
    // The fill under a point in view twips, for the fill transform tool.
    CStagePos object, group;
    std::int32_t index = 0;
    const CTool* fillTool = editor.GetToolArray().GetAt(kToolFillTransform);
    EXPECT_TRUE(editor.HitTestFill({2000, 1500}, fillTool, object, group, index));
    EXPECT_EQ(object, wide);
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(editor.HitTestFill({9000, 1500}, fillTool, object, group, index));
    EXPECT_TRUE(editor.ExecuteTransformFill(wide, editor.GetCurrentFillStyle(), CAffineMatrix(2, 0, 0, 2, 0, 0)));
    // The stroke, the solid fill, the radial fill and the fill transform make four; the misses,
    // region checks and hit tests requested no command.
    EXPECT_EQ(factory.types.size(), 4u);
}

}  // namespace
