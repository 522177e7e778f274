// The ink bottle, the paint bucket and the fill transform tool with its
// gradient and bitmap handle editors, on a stage editor of their own: the
// commands they make are recorded, their feedback is read as tool state.
#include <gtest/gtest.h>

#include <cmath>

#include "Tessel/editor/fill_tools.h"
#include "Tessel/editor/outline_geometry.h"
#include "stage_editor_fixture.h"

namespace {

using stage_test::StageFixture;

class NoOpCommand : public CCommand {
public:
    explicit NoOpCommand(std::int32_t type) : CCommand(type) {}
    bool Execute() override { return true; }
    bool Unexecute() override { return true; }
};

// Records the stroke, fill and transform-fill commands; a transform-fill
// sets the matrix on the fill as the real command does.
class FillCommands : public IStageCommandFactory {
public:
    std::unique_ptr<CCommand> MakeTransform(const CStageObjectList&, const std::vector<CAffineMatrix>&) override {
        return nullptr;
    }
    std::unique_ptr<CCommand> MakeBendEdge(const CBendRecord&, double, const CTwipsPoint&) override { return nullptr; }
    std::unique_ptr<CCommand> MakeMovePoints(const CReshapeRecord&, const CTwipsPoint&) override { return nullptr; }
    std::unique_ptr<CCommand> MakeMoveControlPoint(const CReshapeRecord&, const CTwipsPoint&) override {
        return nullptr;
    }
    std::unique_ptr<CCommand> MakeDrawShape(CStagePos) override { return nullptr; }
    std::unique_ptr<CCommand> MakeMoveTransformCenter(CStagePos, std::int32_t, std::int32_t) override {
        return nullptr;
    }
    std::unique_ptr<CCommand> MakeStrokeShapes(const CStageObjectList& objects, CRenderLineStyle* style) override {
        types.push_back(kStrokeShapesCommandType);
        count = objects.GetCount();
        line = style;
        return std::make_unique<NoOpCommand>(kStrokeShapesCommandType);
    }
    std::unique_ptr<CCommand> MakeFillShapes(const CStageObjectList& objects, CRenderFill* f, bool fit) override {
        types.push_back(kFillShapesCommandType);
        count = objects.GetCount();
        fill = f;
        fitted = fit;
        if (f) matrix = f->GetMatrix();
        return std::make_unique<NoOpCommand>(kFillShapesCommandType);
    }
    std::unique_ptr<CCommand> MakeTransformFill(CStagePos, CRenderFill* f, const CAffineMatrix& m) override {
        types.push_back(138);
        matrix = m;
        if (f) f->SetMatrix(m);
        return std::make_unique<NoOpCommand>(138);
    }
    bool CanShapeTakeFill(CStagePos, CStagePos, const CRenderFill*) override { return true; }

    std::vector<std::int32_t> types;
    int count = -1;
    CRenderLineStyle* line = nullptr;
    CRenderFill* fill = nullptr;
    bool fitted = false;
    CAffineMatrix matrix;
};

CRenderLinearGradient* NewLinear(const CAffineMatrix& m) {
    auto* g = new CRenderLinearGradient();
    g->AddStop(CColor(0xFFFF0000u), 0);
    g->AddStop(CColor(0xFF0000FFu), 255);
    g->SetMatrix(m);
    return g;
}

CRenderRadialGradient* NewRadial(const CAffineMatrix& m) {
    auto* g = new CRenderRadialGradient();
    g->AddStop(CColor(0xFFFFFFFFu), 0);
    g->AddStop(CColor(0xFF000000u), 255);
    g->SetMatrix(m);
    return g;
}

template <class Fill>
Fill* NewBitmapFill(int w, int h, const CAffineMatrix& m) {
    auto* bitmap = new CRenderBitmap();
    bitmap->SetBits(std::vector<std::uint32_t>(static_cast<std::size_t>(w) * h, 0xFF00FF00u), w, h);
    auto* fill = new Fill();
    fill->SetBitmap(bitmap);
    fill->SetMatrix(m);
    return fill;
}

class FillToolsTest : public StageFixture {
protected:
    void SetUp() override {
        StageFixture::SetUp();
        editor.SetCommandFactory(&commands);
        Open();
        // Whole pixels of the view land on whole pixels of the stage.
        CViewState view;
        editor.GetViewState(view);
        view.originX = std::round(view.originX / 20) * 20;
        view.originY = std::round(view.originY / 20) * 20;
        editor.SetViewState(&view, false);
        editor.GetViewState(view);
        ASSERT_EQ(std::fmod(view.originX, 20.0), 0.0);
        ASSERT_EQ(std::fmod(view.originY, 20.0), 0.0);
        ASSERT_EQ(view.scale, 1.0);
    }

    // A rectangle shape filled with the paint, its object at the offset.
    CStagePos AddFilled(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                        CRenderFill* paint, std::int32_t dx = 0, std::int32_t dy = 0) {
        // The builder fits its own copy of the paint to the rectangle; the
        // copy then gets the paint's matrix.
        paint->AddRef();
        const CAffineMatrix matrix = paint->GetMatrix();
        CStagePos shape;
        BuildRectangleShape(shape, left, top, right, bottom, nullptr, paint, false);
        paint->Release();
        CStagePos object = Place(shape, CAffineMatrix(1, 0, 0, 1, dx, dy));
        FillOf(object)->SetMatrix(matrix);
        return object;
    }
    static CRenderFill* FillOf(CStagePos object) { return object.GetGroupsBegin().GetFillStyles().GetAt(1); }
    static CTwipsPoint LocalToStage(CStagePos object, std::int32_t x, std::int32_t y) {
        CAffineMatrix m;
        object.GetMatrix(m);
        m.TransformPoint(x, y);
        return {x, y};
    }
    CTwipsPoint StageToView(CTwipsPoint p) {
        editor.StageToView(p.x, p.y);
        return p;
    }
    CTwipsPoint LocalToView(CStagePos object, std::int32_t x, std::int32_t y) {
        return StageToView(LocalToStage(object, x, y));
    }
    CTool* Tool(int id) {
        editor.SetTool(id, false);
        return editor.GetCurrentTool();
    }
    // Drives a tool's gesture in client pixels as the canvas window does.
    void Press(CTool* tool, CTwipsPoint client, std::uint32_t flags = kMouseLeft) {
        CTwipsPoint model;
        tool->ClientToModel(model, client.x, client.y);
        tool->OnLButtonDown(flags, model);
    }
    static CTwipsPoint Pixels(CTwipsPoint viewTwips) { return {viewTwips.x / 20, viewTwips.y / 20}; }
    // The cursor id the tool shows at a client pixel.
    int CursorAt(CTool* tool, CTwipsPoint client) {
        window.cursor = nullptr;
        if (!tool->DispatchSetCursor(0, client.x, client.y)) return 0;
        return static_cast<int>(reinterpret_cast<std::intptr_t>(window.cursor));
    }
    int CursorAtView(CTool* tool, CTwipsPoint view) {
        window.cursor = nullptr;
        if (!tool->OnSetCursor(0, view)) return 0;
        return static_cast<int>(reinterpret_cast<std::intptr_t>(window.cursor));
    }

    FillCommands commands;
};

// --- Ink bottle and paint bucket ------------------------------------------

TEST_F(FillToolsTest, InkBottleCursorFollowsTheEdgeToleranceAndAClickStrokes) {
    auto* solid = new CRenderSolidFill(0xFFFF0000u);
    CStagePos object = AddFilled(0, 0, 4000, 2000, solid, 1000, 1000);
    CTool* ink = Tool(kToolInkBottle);
    const int tolerance = editor.EdgeTolerance(20);
    ASSERT_GE(tolerance, 2);
    // The left edge lies at stage x 1000 whatever the builder's origin.
    const CTwipsPoint onEdge = LocalToStage(object, 0, 1000);
    struct Row {
        std::int32_t dx;
        int cursor;
    } rows[] = {{0, 122}, {tolerance - 1, 122}, {tolerance + 1, 123}, {1500, 123}, {-900, 123}};
    for (const Row& row : rows) {
        window.cursor = nullptr;
        EXPECT_TRUE(ink->OnSetCursor(0, {onEdge.x + row.dx, onEdge.y}));
        EXPECT_EQ(reinterpret_cast<std::intptr_t>(window.cursor), row.cursor) << row.dx;
    }
    // A press inside the region away from the edges strokes nothing.
    ink->OnLButtonDown(kMouseLeft, {onEdge.x + 1500, onEdge.y});
    EXPECT_TRUE(commands.types.empty());
    ink->OnLButtonDown(kMouseLeft, onEdge);
    EXPECT_EQ(commands.types, std::vector<std::int32_t>{kStrokeShapesCommandType});
    EXPECT_EQ(commands.count, 1);
    EXPECT_EQ(commands.line, editor.GetCurrentLineStyle());
    // Without a cursor library nothing is set.
    editor.SetCursorLibrary(nullptr);
    editor.LoadCursors();
    EXPECT_FALSE(ink->OnSetCursor(0, onEdge));
}

TEST_F(FillToolsTest, ActivatingEitherToolEmptiesTheSelectionOnce) {
    auto* solid = new CRenderSolidFill(0xFFFF0000u);
    CStagePos object = AddFilled(0, 0, 4000, 2000, solid);
    int selects = 0;
    CScopedSignalListener listener("Select", [&](std::intptr_t) { ++selects; });
    for (int id : {kToolInkBottle, kToolGradient, kToolFillTransform}) {
        editor.SetTool(kToolTransform, false);
        CStageObjectList list;
        list.Add(object);
        editor.SetSelection(list, false);
        selects = 0;
        editor.SetTool(id, false);
        EXPECT_TRUE(editor.GetSelection().IsEmpty()) << id;
        EXPECT_EQ(selects, 1) << id;
        // Already empty: no notification.
        editor.GetCurrentTool()->Activate();
        EXPECT_EQ(selects, 1) << id;
    }
}

TEST_F(FillToolsTest, GradientDragMatricesInLocalTwips) {
    CStagePos object = AddFilled(-2000, -2000, 2000, 2000, new CRenderSolidFill(0xFF00FF00u), 3000, 2500);
    CRef<CRenderFill> linear(NewLinear(CAffineMatrix()));
    CRef<CRenderFill> radial(NewRadial(CAffineMatrix()));
    CTwipsRect bounds;
    object.GetBounds(bounds);
    const float k = 1.0f / 32768;
    struct Row {
        CRenderFill* fill;
        CTwipsPoint from, to;  // local
        bool fitted;
        CAffineMatrix matrix;
    } rows[] = {
        // Along x: the ramp starts at the press and ends at the release.
        {linear.Get(), {0, 0}, {1000, 0}, false, CAffineMatrix(1000 * k, 0, 0, 1, 500, 0)},
        // Down: the ramp runs from y 0 to y 1000.
        {linear.Get(), {0, 0}, {0, 1000}, false, CAffineMatrix(0, 1000 * k, -1, 0, 0, 500)},
        // A radial of length 500 centred at the press.
        {radial.Get(), {100, -200}, {400, 200}, false, CAffineMatrix(500.0f / 16384, 0, 0, 500.0f / 16384, 100, -200)},
        // 79 twips is a click: centred at the press, spanning the bounds.
        {radial.Get(), {100, 0}, {179, 0}, false,
         CAffineMatrix(bounds.Width() * k, 0, 0, bounds.Height() * k, 100, 0)},
    };
    for (const Row& row : rows) {
        editor.SetFillStyle(row.fill);
        commands.types.clear();
        const CTwipsPoint a = LocalToStage(object, row.from.x, row.from.y);
        const CTwipsPoint b = LocalToStage(object, row.to.x, row.to.y);
        EXPECT_TRUE(editor.ApplyGradientDrag(a.x, a.y, b.x, b.y));
        EXPECT_EQ(commands.types, std::vector<std::int32_t>{kFillShapesCommandType});
        EXPECT_EQ(commands.count, 1);
        EXPECT_EQ(commands.fitted, row.fitted);
        EXPECT_NE(commands.fill, row.fill);  // a copy
        EXPECT_NEAR(commands.matrix.a, row.matrix.a, 1e-6);
        EXPECT_NEAR(commands.matrix.b, row.matrix.b, 1e-6);
        EXPECT_NEAR(commands.matrix.c, row.matrix.c, 1e-6);
        EXPECT_NEAR(commands.matrix.d, row.matrix.d, 1e-6);
        EXPECT_EQ(commands.matrix.tx, row.matrix.tx);
        EXPECT_EQ(commands.matrix.ty, row.matrix.ty);
        EXPECT_EQ(row.fill->GetMatrix(), CAffineMatrix());  // the current fill is untouched
    }
    // A short drag with a linear gradient fits the current fill itself.
    editor.SetFillStyle(linear.Get());
    const CTwipsPoint a = LocalToStage(object, 0, 0);
    EXPECT_TRUE(editor.ApplyGradientDrag(a.x, a.y, a.x + 40, a.y + 40));
    EXPECT_TRUE(commands.fitted);
    EXPECT_EQ(commands.fill, linear.Get());
    // Nothing under the start: nothing happens.
    commands.types.clear();
    EXPECT_FALSE(editor.ApplyGradientDrag(-9000, -9000, 0, 0));
    EXPECT_TRUE(commands.types.empty());
}

TEST_F(FillToolsTest, PaintBucketClicksFillAndGradientPressesDragALine) {
    CStagePos object = AddFilled(0, 0, 6000, 4000, new CRenderSolidFill(0xFF00FF00u), 400, 400);
    CTool* bucket = Tool(kToolGradient);
    auto* tool = static_cast<CGradientTool*>(bucket);
    const CTwipsPoint inside = Pixels(LocalToView(object, 3000, 2000));
    const CTwipsPoint outside = {2, 2};
    EXPECT_EQ(CursorAt(bucket, inside), 120);
    EXPECT_EQ(CursorAt(bucket, outside), 121);

    // Solid current: the press is followed only as a click.
    editor.SetFillStyle(new CRenderSolidFill(0xFF123456u));
    bucket->DispatchClick(kMouseLeft, outside.x, outside.y);
    EXPECT_TRUE(commands.types.empty());
    Press(bucket, inside);
    ASSERT_TRUE(bucket->IsTracking());
    bucket->TrackMouseMove(kMouseLeft, inside.x + 30, inside.y);
    EXPECT_FALSE(tool->IsLineShown());
    bucket->TrackButtonUp(0, inside.x + 30, inside.y);
    EXPECT_EQ(commands.types, std::vector<std::int32_t>{kFillShapesCommandType});
    EXPECT_TRUE(commands.fitted);
    commands.types.clear();
    Press(bucket, inside);
    bucket->TrackButtonUp(0, inside.x, inside.y);
    EXPECT_EQ(commands.types, std::vector<std::int32_t>{kFillShapesCommandType});

    // Linear current: a drag shows the line as tool state, then lays it out.
    CRef<CRenderFill> linear(NewLinear(CAffineMatrix()));
    editor.SetFillStyle(linear.Get());
    commands.types.clear();
    const int renders = editor.GetRenderCount();
    Press(bucket, inside);
    bucket->TrackMouseMove(kMouseLeft, inside.x + 50, inside.y);
    EXPECT_TRUE(tool->IsLineShown());
    bucket->TrackMouseMove(kMouseLeft, inside.x + 100, inside.y);
    CTwipsPoint stageStart, stageEnd;
    bucket->ClientToModel(stageStart, inside.x, inside.y);
    bucket->ClientToModel(stageEnd, inside.x + 100, inside.y);
    EXPECT_EQ(tool->GetLineStart(), stageStart);
    EXPECT_EQ(tool->GetLineEnd(), stageEnd);
    EXPECT_EQ(editor.GetRenderCount(), renders);  // no stage render during the drag
    // The line is drawn over the window's image.
    EXPECT_GT(window.paints, 0);
    bucket->TrackButtonUp(0, inside.x + 100, inside.y);
    EXPECT_FALSE(tool->IsLineShown());
    EXPECT_EQ(commands.types, std::vector<std::int32_t>{kFillShapesCommandType});
    EXPECT_FALSE(commands.fitted);
    EXPECT_NEAR(commands.matrix.a, 2000.0 / 32768, 1e-6);  // 100 pixels at 100 %
    // Esc cancels: the line goes, nothing is filled.
    commands.types.clear();
    Press(bucket, inside);
    bucket->TrackMouseMove(kMouseLeft, inside.x + 50, inside.y);
    bucket->TrackKeyDown(kMouseLeft, kKeyEscape);
    EXPECT_FALSE(tool->IsLineShown());
    EXPECT_TRUE(commands.types.empty());
}

// --- Gradient handle editors ---------------------------------------------

class FillTransformTest : public FillToolsTest {
protected:
    CFillTransformTool* Transform() { return static_cast<CFillTransformTool*>(Tool(kToolFillTransform)); }
    // Presses the tool at a view-twips point.
    void PressView(CFillTransformTool* tool, CTwipsPoint view) { tool->OnLButtonDown(kMouseLeft, view); }
    // Moves and releases the tool's gesture at view-twips points.
    void DragView(CFillTransformTool* tool, CTwipsPoint to, std::uint32_t flags = 0) {
        const CTwipsPoint p = Pixels(to);
        tool->TrackMouseMove(kMouseLeft | flags, p.x, p.y);
        tool->TrackButtonUp(flags, p.x, p.y);
    }
};

TEST_F(FillTransformTest, LinearHandlesLieOnTheAxisThroughTheBoundsCentre) {
    // Gradient 2000 twips wide centred at local (1000, 500) of a 4000 x 2000
    // rectangle at local (0, 0)-(4000, 2000).
    CRef<CRenderFill> fill(NewLinear(CAffineMatrix(2000.0f / 32768, 0, 0, 1, 1000, 500)));
    CStagePos object = AddFilled(0, 0, 4000, 2000, fill.Get(), 600, 600);
    CFillTransformTool* tool = Transform();
    PressView(tool, LocalToView(object, 1000, 900));
    ASSERT_EQ(tool->GetActiveIndex(), 0);
    auto* handles = static_cast<CLinearGradientHandles*>(tool->GetActiveEditor());
    CTwipsRect bounds;
    CStagePos group = object.GetGroupsBegin();
    GetGroupBounds(bounds, group);
    const std::int32_t cy = (bounds.ymin + bounds.ymax) >> 1;
    CRenderFill* attached = handles->GetFill();
    ASSERT_NE(attached, nullptr);
    CTwipsPoint e0{-16384, 0}, e1{16384, 0};
    const CAffineMatrix m = attached->GetMatrix();
    m.TransformPoint(e0.x, e0.y);
    m.TransformPoint(e1.x, e1.y);
    EXPECT_EQ(handles->GetA(), CTwipsPoint(e0.x, cy));
    EXPECT_EQ(handles->GetB(), CTwipsPoint(e1.x, cy));
    EXPECT_EQ(handles->GetM(), CTwipsPoint((e0.x + e1.x) >> 1, cy));

    // Turned by 90 degrees: the edges are horizontal, A and B on the
    // vertical line through the centre.
    attached->SetMatrix(CAffineMatrix(0, 2000.0f / 32768, -1, 0, 1000, 500));
    handles->ComputeHandlePoints();
    const std::int32_t cx = (bounds.xmin + bounds.xmax) >> 1;
    EXPECT_EQ(handles->GetA().x, cx);
    EXPECT_EQ(handles->GetB().x, cx);
    EXPECT_LT(handles->GetA().y, handles->GetB().y);
    EXPECT_NEAR(handles->GetB().y - handles->GetA().y, 2000, 2);
}

TEST_F(FillTransformTest, HandleReachAndResizeCursors) {
    CRef<CRenderFill> fill(NewLinear(CAffineMatrix(4000.0f / 32768, 0, 0, 1, 2000, 1000)));
    CStagePos object = AddFilled(0, 0, 4000, 2000, fill.Get(), 600, 600);
    CFillTransformTool* tool = Transform();
    PressView(tool, LocalToView(object, 2000, 1500));
    auto* handles = static_cast<CLinearGradientHandles*>(tool->GetActiveEditor());
    ASSERT_NE(handles, nullptr);
    const CTwipsPoint a = LocalToView(object, handles->GetA().x, handles->GetA().y);
    const CTwipsPoint mid = LocalToView(object, handles->GetM().x, handles->GetM().y);
    // 80 view twips reach the handle, 81 do not.
    std::int32_t x = a.x + 80, y = a.y;
    EXPECT_EQ(handles->HitTest(x, y), kFillHitEnd);
    EXPECT_EQ(CTwipsPoint(x, y), a);  // moved onto it
    x = a.x + 81;
    y = a.y;
    EXPECT_EQ(handles->HitTest(x, y), kFillHitNone);
    x = mid.x - 80;
    y = mid.y + 80;
    EXPECT_EQ(handles->HitTest(x, y), kFillHitMove);
    // Cursors: the middle moves; an end shows the direction to the middle.
    EXPECT_EQ(CursorAtView(tool, mid), 109);
    EXPECT_EQ(CursorAtView(tool, a), 112);
    // Off the handles the tool's own cursors show.
    EXPECT_EQ(CursorAtView(tool, LocalToView(object, 3000, 300)), 124);
    EXPECT_EQ(CursorAtView(tool, {20, 20}), 125);

    // End handles placed diagonally from M give the diagonal cursors.
    struct Row {
        std::int32_t dx, dy;
        int cursor;
    } rows[] = {{100, 100, 113}, {100, -100, 110}, {100, 30, 112}, {30, 100, 111}};
    for (const Row& row : rows) {
        EXPECT_EQ(CursorIdForDirection(mid.x + row.dx, mid.y + row.dy, mid.x, mid.y), row.cursor);
    }
}

TEST_F(FillTransformTest, LinearDragsMoveAlongTheAxisRotateAndStretch) {
    CRef<CRenderFill> fill(NewLinear(CAffineMatrix(2000.0f / 32768, 0, 0, 1, 2000, 1000)));
    CStagePos object = AddFilled(0, 0, 4000, 2000, fill.Get(), 600, 600);
    CFillTransformTool* tool = Transform();
    PressView(tool, LocalToView(object, 2000, 1500));
    auto* handles = static_cast<CLinearGradientHandles*>(tool->GetActiveEditor());
    ASSERT_NE(handles, nullptr);
    auto* attached = handles->GetFill();
    const CAffineMatrix original = attached->GetMatrix();
    const CTwipsPoint mid = handles->GetM();
    const CTwipsPoint end = handles->GetB();

    // The middle dragged across the axis does not move the gradient.
    PressView(tool, LocalToView(object, mid.x, mid.y));
    EXPECT_EQ(handles->GetHitKind(), kFillHitMove);
    ASSERT_TRUE(tool->IsTracking());
    DragView(tool, LocalToView(object, mid.x, mid.y + 400));
    EXPECT_EQ(commands.types, std::vector<std::int32_t>{138});
    EXPECT_EQ(attached->GetMatrix().tx, original.tx);
    // Along the axis it moves by the projection.
    PressView(tool, LocalToView(object, mid.x, mid.y));
    DragView(tool, LocalToView(object, mid.x + 300, mid.y + 400));
    EXPECT_NEAR(attached->GetMatrix().tx, original.tx + 300, 1);
    EXPECT_EQ(attached->GetMatrix().ty, original.ty);
    attached->SetMatrix(original);

    // An end dragged round the middle turns and scales.
    PressView(tool, LocalToView(object, end.x, end.y));
    EXPECT_EQ(handles->GetHitKind(), kFillHitEnd);
    DragView(tool, LocalToView(object, mid.x, mid.y + 2000));
    CAffineMatrix turned = attached->GetMatrix();
    EXPECT_NEAR(turned.a, 0.0, 1e-3);
    EXPECT_GT(turned.b, 0.05);  // the axis now runs down
    attached->SetMatrix(original);

    // With Shift it stretches along the drag start's direction, unturned.
    PressView(tool, LocalToView(object, end.x, end.y));
    DragView(tool, LocalToView(object, end.x + 1000, end.y + 500), kMouseShift);
    const CAffineMatrix stretched = attached->GetMatrix();
    EXPECT_NEAR(stretched.b, 0.0, 1e-6);
    EXPECT_NEAR(stretched.a, original.a * std::hypot(2000.0, 500.0) / 1000.0, 1e-3);
    attached->SetMatrix(original);

    // Released within 60 twips of the middle on both axes: the last drag
    // position stays in force.
    PressView(tool, LocalToView(object, end.x, end.y));
    const CTwipsPoint far = Pixels(LocalToView(object, end.x + 1000, end.y));
    tool->TrackMouseMove(kMouseLeft, far.x, far.y);
    const CTwipsPoint near = Pixels(LocalToView(object, mid.x + 50, mid.y + 50));
    tool->TrackMouseMove(kMouseLeft, near.x, near.y);
    const CTwipsPoint current = handles->GetDragCurrent();
    EXPECT_GT(std::abs(current.x - mid.x), 60);
    tool->TrackButtonUp(0, near.x, near.y);
    EXPECT_EQ(handles->GetDragCurrent(), current);
    EXPECT_NEAR(attached->GetMatrix().a, original.a * 2, 0.01 * original.a);

    // The handles follow the fill's matrix (as after an undo).
    attached->SetMatrix(original);
    handles->ComputeHandlePoints();
    EXPECT_EQ(handles->GetM(), mid);
}

TEST_F(FillTransformTest, DragFeedbackIsToolStateAndCancelRestores) {
    CRef<CRenderFill> fill(NewRadial(CAffineMatrix(0.1f, 0, 0, 0.1f, 2000, 1000)));
    CStagePos object = AddFilled(0, 0, 4000, 2000, fill.Get(), 600, 600);
    CFillTransformTool* tool = Transform();
    PressView(tool, LocalToView(object, 3000, 1800));
    ASSERT_EQ(tool->GetActiveIndex(), 1);
    auto* handles = static_cast<CRadialGradientHandles*>(tool->GetActiveEditor());
    const CTwipsPoint centre = handles->GetCenter();
    EXPECT_NEAR(centre.x, 2000, 2);
    EXPECT_NEAR(centre.y, 1000, 2);
    // The centre moves the gradient freely.
    const int renders = editor.GetRenderCount();
    PressView(tool, LocalToView(object, centre.x, centre.y));
    EXPECT_EQ(handles->GetHitKind(), kFillHitMove);
    const CTwipsPoint to = Pixels(LocalToView(object, centre.x + 300, centre.y - 200));
    tool->TrackMouseMove(kMouseLeft, to.x, to.y);
    EXPECT_TRUE(handles->IsDragShown());
    EXPECT_NEAR(handles->GetFeedbackCircle()[2].x, handles->GetCircle()[2].x + 300, 1);
    EXPECT_EQ(editor.GetRenderCount(), renders);
    tool->TrackKeyDown(kMouseLeft, kKeyEscape);
    EXPECT_FALSE(handles->IsDragShown());
    EXPECT_TRUE(commands.types.empty());
    PressView(tool, LocalToView(object, centre.x, centre.y));
    DragView(tool, LocalToView(object, centre.x + 300, centre.y - 200));
    EXPECT_NEAR(handles->GetFill()->GetMatrix().tx, 2300, 1);
    EXPECT_NEAR(handles->GetFill()->GetMatrix().ty, 800, 1);
    // A circle handle scales about the centre.
    handles->ComputeHandlePoints();
    const CTwipsPoint right = handles->GetCircle()[14];
    PressView(tool, LocalToView(object, right.x, right.y));
    EXPECT_EQ(handles->GetHitKind(), kFillHitEnd);
    const CTwipsPoint c = handles->GetCenter();
    DragView(tool, LocalToView(object, c.x + (right.x - c.x) * 2, right.y));
    EXPECT_NEAR(handles->GetFill()->GetMatrix().a, 0.2, 0.002);
    // A press off every fill leaves the tool idle; a solid fill chooses none.
    PressView(tool, {20, 20});
    EXPECT_EQ(tool->GetActiveIndex(), -1);
    CStagePos solid = AddFilled(0, 0, 1000, 1000, new CRenderSolidFill(0xFF0000FFu), 6000, 600);
    PressView(tool, LocalToView(solid, 500, 500));
    EXPECT_EQ(tool->GetActiveIndex(), -1);
    EXPECT_EQ(CursorAtView(tool, LocalToView(solid, 500, 500)), 125);
}

// --- Bitmap handle editors -----------------------------------------------

TEST_F(FillTransformTest, BitmapZonesByPriority) {
    // A 100 x 50 pixel bitmap at 20 twips a pixel from local (0, 0).
    CRef<CRenderFill> fill(NewBitmapFill<CRenderClampedBitmapFill>(100, 50, CAffineMatrix(20, 0, 0, 20, 0, 0)));
    CStagePos object = AddFilled(0, 0, 4000, 2000, fill.Get(), 600, 600);
    CFillTransformTool* tool = Transform();
    PressView(tool, LocalToView(object, 3000, 1500));
    ASSERT_EQ(tool->GetActiveIndex(), 2);
    auto* handles = static_cast<CBitmapFillHandles*>(tool->GetActiveEditor());
    const auto& h = handles->GetHandles();
    EXPECT_EQ(h[2], CTwipsPoint(1980, 980));
    EXPECT_EQ(h[8], CTwipsPoint(980, 480));
    auto view = [&](int i, std::int32_t dx = 0, std::int32_t dy = 0) {
        CTwipsPoint p = LocalToView(object, h[i].x, h[i].y);
        return CTwipsPoint(p.x + dx, p.y + dy);
    };
    struct Row {
        CTwipsPoint at;
        int kind;
        int index;
        int cursor;
    } rows[] = {
        {view(2), kFillHitCorner, 2, 113},          // exactly on a corner: the handle, not the rotation zone
        {view(0, 70, 70), kFillHitCorner, 0, 113},  // within its reach
        {view(5), kFillHitScaleX, 5, 0},
        {view(6), kFillHitScaleY, 6, 0},
        {view(8, 300, 120), kFillHitMove, 8, 109},   // inside the frame
        {view(2, 150, 150), kFillHitRotate, 2, 114},  // just outside the corner
        {view(1, 400, 0), kFillHitNone, 0, 0},
        {view(2, 200, 200), kFillHitNone, 0, 0},
        {view(4, 0, -150), kFillHitSkewX, 0, 115},  // beside the top side
        {view(5, 150, 0), kFillHitSkewY, 1, 116},   // beside the right side
    };
    for (const Row& row : rows) {
        std::int32_t x = row.at.x, y = row.at.y;
        int index = 0;
        EXPECT_EQ(handles->HitTest(x, y, index), row.kind) << row.at.x << "," << row.at.y;
        if (row.kind != kFillHitNone) {
            EXPECT_EQ(index, row.index) << row.at.x << "," << row.at.y;
        }
        if (row.cursor) {
            EXPECT_EQ(handles->CursorAt(row.at.x, row.at.y), row.cursor) << row.at.x << "," << row.at.y;
        }
    }
}

TEST_F(FillTransformTest, BitmapDragsScaleRotateSkewAndMove) {
    CRef<CRenderFill> fill(NewBitmapFill<CRenderClampedBitmapFill>(101, 51, CAffineMatrix(20, 0, 0, 20, 0, 0)));
    CStagePos object = AddFilled(0, 0, 4000, 2000, fill.Get(), 600, 600);
    CFillTransformTool* tool = Transform();
    PressView(tool, LocalToView(object, 3000, 1500));
    auto* handles = static_cast<CBitmapFillHandles*>(tool->GetActiveEditor());
    ASSERT_NE(handles, nullptr);
    CRenderFill* attached = handles->GetFill();
    const CAffineMatrix original = attached->GetMatrix();
    const std::array<CTwipsPoint, 9> handlesAtStart = handles->GetHandles();
    auto h = [&](int i) { return handlesAtStart[i]; };
    auto drag = [&](CTwipsPoint fromLocal, CTwipsPoint toLocal, std::uint32_t flags = 0) {
        attached->SetMatrix(original);
        handles->ComputeHandlePoints();
        PressView(tool, LocalToView(object, fromLocal.x, fromLocal.y));
        DragView(tool, LocalToView(object, toLocal.x, toLocal.y), flags);
        return attached->GetMatrix();
    };
    // Move: by the drag.
    CAffineMatrix m = drag({h(8).x + 200, h(8).y + 100}, {h(8).x + 500, h(8).y - 100});
    EXPECT_EQ(m.tx, 300);
    EXPECT_EQ(m.ty, -200);
    EXPECT_EQ(m.a, 20.0f);
    // Corner 2 with Shift by (2, 3): both axes by 3 about corner 0.
    m = drag(h(2), {h(2).x * 2, h(2).y * 3}, kMouseShift);
    EXPECT_NEAR(m.a, 60.0, 0.01);
    EXPECT_NEAR(m.d, 60.0, 0.01);
    EXPECT_EQ(m.tx, 0);
    // Without Shift each axis on its own.
    m = drag(h(2), {h(2).x * 2, h(2).y * 3});
    EXPECT_NEAR(m.a, 40.0, 0.01);
    EXPECT_NEAR(m.d, 60.0, 0.01);
    // The right side's middle onto the left side's x: not 0 but 20 bitmap
    // units over the start distance.
    m = drag(h(5), {h(7).x, h(5).y});
    EXPECT_NEAR(m.a, 20.0 * 20.0 / 100.0, 0.01);
    EXPECT_NEAR(m.d, 20.0, 1e-6);
    // The bottom middle scales y only.
    m = drag(h(6), {h(6).x, h(6).y * 2});
    EXPECT_NEAR(m.d, 40.0, 0.01);
    EXPECT_NEAR(m.a, 20.0, 1e-6);
    // Rotation about the centre by a quarter turn.
    const CTwipsPoint c = h(8);
    const CTwipsPoint corner = h(2);
    m = drag({corner.x + 120, corner.y + 120}, {c.x - (corner.y + 120 - c.y), c.y + (corner.x + 120 - c.x)});
    EXPECT_NEAR(m.a, 0.0, 0.01);
    EXPECT_NEAR(m.b, 20.0, 0.01);
    EXPECT_NEAR(m.c, -20.0, 0.01);
    CTwipsPoint centre = {50, 25};
    m.TransformPoint(centre.x, centre.y);
    EXPECT_NEAR(centre.x, c.x, 2);
    EXPECT_NEAR(centre.y, c.y, 2);
    // A skew beside the top side shears along x about the centre's line.
    const CTwipsPoint top = h(4);
    m = drag({top.x, top.y - 120}, {top.x + 500, top.y - 120});
    EXPECT_NEAR(m.b, 0.0, 0.05);
    EXPECT_GT(std::fabs(m.c), 1.0);
    CTwipsPoint mid = {50, 25};
    m.TransformPoint(mid.x, mid.y);
    EXPECT_NEAR(mid.x, c.x, 2);
    // A corner released within 60 twips of the centre keeps the last drag.
    attached->SetMatrix(original);
    handles->ComputeHandlePoints();
    PressView(tool, LocalToView(object, h(2).x, h(2).y));
    const CTwipsPoint p = Pixels(LocalToView(object, c.x + 30, c.y + 30));
    tool->TrackMouseMove(kMouseLeft, p.x, p.y);
    tool->TrackButtonUp(0, p.x, p.y);
    EXPECT_EQ(attached->GetMatrix(), original);
}

TEST_F(FillTransformTest, TiledFrameLandsOnTheTileUnderThePress) {
    CRef<CRenderFill> fill(NewBitmapFill<CRenderTiledBitmapFill>(100, 100, CAffineMatrix(2, 0, 0, 2, 100, 100)));
    CStagePos object = AddFilled(0, 0, 4000, 2000, fill.Get(), 600, 600);
    CFillTransformTool* tool = Transform();
    // Reference point in bitmap space (250, -30): local (600, 40).
    PressView(tool, LocalToView(object, 600, 40));
    ASSERT_EQ(tool->GetActiveIndex(), 3);
    auto* handles = static_cast<CTiledBitmapFillHandles*>(tool->GetActiveEditor());
    EXPECT_TRUE(handles->IsPlaced());
    EXPECT_FALSE(tool->IsTracking());  // the first press only shows the frame
    // The tile's origin is (200, -100) in bitmap space: local (500, -100).
    EXPECT_EQ(handles->GetHandles()[0], CTwipsPoint(500, -100));
    EXPECT_EQ(handles->GetHandles()[2], CTwipsPoint(698, 98));
    // A second press on a handle drags it.
    PressView(tool, LocalToView(object, 500, -100));
    EXPECT_TRUE(tool->IsTracking());
    EXPECT_EQ(handles->GetHitKind(), kFillHitCorner);
    tool->TrackKeyDown(kMouseLeft, kKeyEscape);
    // A press off the frame moves it to the tile there.
    PressView(tool, LocalToView(object, 1450, 1450));
    EXPECT_FALSE(tool->IsTracking());
    EXPECT_EQ(handles->GetHandles()[0], CTwipsPoint(1300, 1300));
    // Moving the frame moves the fill by the drag from its own origin.
    PressView(tool, LocalToView(object, 1400, 1400));
    // (The press lands on the centre handle, (1398, 1398).)
    DragView(tool, LocalToView(object, 1460, 1420));
    EXPECT_EQ(FillOf(object)->GetMatrix().tx, 162);
    EXPECT_EQ(FillOf(object)->GetMatrix().ty, 122);
    handles->ComputeHandlePoints();
    EXPECT_EQ(handles->GetHandles()[0], CTwipsPoint(1362, 1322));
}

}  // namespace
