// The motion path of the effect selected in the timeline, edited on the
// stage with the motion-path plug-in of the build tree: handle drags become
// the path's commands, a cancelled drag changes nothing, undo and redo give
// back the saved bytes of before and after, a path with non-finite points
// is left alone, and the stage selection follows the timeline.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "Tessel/canvas/effect_path_editor.h"
#include "Tessel/canvas/path_effect_commands.h"
#include "Tessel/core/geometry/point_list.h"
#include "Tessel/core/signals/signals.h"
#include "Tessel/core/values/truncate.h"
#include "Tessel/editing/commands/edit_windows.h"
#include "Tessel/editing/commands/stage_command_factory.h"
#include "Tessel/editing/effects/effect_windows.h"
#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/export/export_support.h"
#include "Tessel/model/document/effect_instance.h"
#include "platform/com/bstr.h"
#include "platform/com/safearray.h"

namespace {

namespace fs = std::filesystem;

// The motion-path plug-in's straight line and its ready-made oval.
const CLSID kLine = MakeGuid("{395DE60E-3316-4766-99E6-20498899995B}");
const CLSID kOval = MakeGuid("{91C866B4-D1B9-4732-BDB6-563815ECE69D}");

class ConfirmingEffectWindows : public CNoEffectWindows {
public:
    bool ShowPropertySheet(void*, int, int, const std::string&, ITSL_Parameters*, const std::vector<CLSID>&,
                           int) override {
        return true;
    }
};

// The timeline's selection as the test sets it.
class TimelineWindows : public CNoEditWindows {
public:
    TimelineSelectionKind kind = TimelineSelectionKind::kNothing;
    CInstance* instance = nullptr;
    CEffectInstance* effect = nullptr;
    TimelineSelectionKind GetTimelineSelectionKind() override { return kind; }
    CInstance* GetTimelineSelectedInstance() override { return instance; }
    CEffectInstance* GetTimelineSelectedEffect() override { return effect; }
};

// A canvas that paints into a pixel buffer and records its cursor.
class BufferWindow : public IStageWindow {
public:
    BufferWindow() : painter(buffer) {
        buffer.width = 400;
        buffer.height = 300;
        buffer.pixels.assign(400 * 300, 0xFFFFFFFFu);
    }
    bool CaptureMouse() override { return true; }
    void ReleaseMouse() override {}
    void OnTrackRect(int, const CPixelRect&) override {}
    bool HasFocus() const override { return true; }
    IStagePainter* BeginPaint() override {
        ++paints;
        return &painter;
    }
    void EndPaint(IStagePainter*) override {}
    bool GetScrollBar(bool, CScrollBarInfo&) override { return false; }
    void SetScrollBar(bool, const CScrollBarInfo&, bool) override {}
    void SetCursor(CCursorHandle c) override { cursor = c; }

    CPixelBuffer buffer;
    CBufferPainter painter;
    CCursorHandle cursor = nullptr;
    int paints = 0;
};

// Cursors as the ids they stand for.
class IdCursors : public ICursorLibrary {
public:
    CCursorHandle LoadCursor(int id) override { return &ids_[id - kFirstCursorId]; }
    int IdOf(CCursorHandle cursor) const {
        return cursor ? static_cast<int>(static_cast<const char*>(cursor) - ids_) + kFirstCursorId : 0;
    }

private:
    char ids_[kCursorCount] = {};
};

class EffectPathEditorTest : public export_test::ExportTest {
protected:
    void SetUp() override {
        ExportTest::SetUp();
        InstallDocumentStageHooks();
        InstallEditCommandHooks();
        InstallPathEffectHost();
        // The editor listens to the timeline's notification from its start.
        if (!CSignalRegistry::Instance()->Find("ChangeTimelineSel")) RegisterStartupSignals();
        InstallEffectPathEditor();
        SetEffectWindows(&effectWindows_);
        SetEditWindows(&timeline_);
        ASSERT_TRUE(doc_->OnNewDocument());
        movie_ = doc_->GetMovie();
        ASSERT_TRUE(Editor().HasState());
        Editor().BindWindow(&window_);
        Editor().SetCursorLibrary(&cursors_);
        Editor().LoadCursors();
        // A box to move.
        Editor().SetTool(kToolRectangle, true);
        Drag({200, 200}, {600, 600});
        ASSERT_EQ(movie_->currentScene->instances.size(), 1u);
        box_ = movie_->currentScene->instances[0].get();
        Select();
    }
    void TearDown() override {
        Editor().BindWindow(nullptr);
        Editor().SetCursorLibrary(nullptr);
        SetEditWindows(nullptr);
        SetEffectWindows(nullptr);
        ExportTest::TearDown();
        SetElementOutlineHooks({});
    }
    static CStageEditor& Editor() { return GetStageEditor(); }
    static void Drag(CTwipsPoint from, CTwipsPoint to) {
        CTool* tool = Editor().GetCurrentTool();
        tool->OnBeginDrag(kMouseLeft, from);
        tool->OnDrag(kMouseLeft, to);
        tool->OnEndDrag(kMouseLeft, to);
    }
    void Select() {
        CStageObjectList list;
        list.Add(CStagePos(box_->stageObject));
        Editor().SetSelection(list, false);
    }
    // Adds the effect and selects it in the timeline.
    CEffectInstance* AddEffect(const CLSID& effect, bool drawLine) {
        const std::size_t before = box_->effects.size();
        if (FAILED(Editor().StartPathEffect(effect))) return nullptr;
        if (drawLine) Drag({400, 400}, {3400, 2400});
        if (box_->effects.size() != before + 1) return nullptr;
        Select();
        timeline_.kind = TimelineSelectionKind::kEffect;
        timeline_.instance = box_;
        timeline_.effect = box_->effects.back().get();
        return timeline_.effect;
    }
    static ComPtr<ITSL_Path> PathOf(CEffectInstance* effect) {
        CComBSTR name("Path");
        CComVariant value;
        ComPtr<ITSL_Path> path;
        if (SUCCEEDED(effect->parameters->GetValue(name.Get(), value.Receive())) && value.punkVal)
            value.punkVal->QueryInterface(ITSL_Path::iid, path.ReceiveVoid());
        return path;
    }
    static std::vector<DoublePoint> PointsOf(CEffectInstance* effect) {
        std::vector<DoublePoint> points;
        ReadPathPoints(PathOf(effect).Get(), points);
        return points;
    }
    std::string SavedBytes(const char* name) {
        const fs::path path = folder_ / name;
        EXPECT_TRUE(doc_->OnSaveDocument(path.string()));
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static std::size_t HistorySize() { return Editor().GetCommandManager().GetHistory().size(); }
    static std::int32_t LastType() { return Editor().GetCommandManager().GetHistory().back()->GetType(); }
    // A press at a handle (view twips) and moves by whole pixels.
    static CMouseTracker* Press(const CTwipsPoint& handle) {
        return GetEffectPathEditor().DragEffectPathPoint(handle.x / 20, handle.y / 20);
    }

    ConfirmingEffectWindows effectWindows_;
    TimelineWindows timeline_;
    BufferWindow window_;
    IdCursors cursors_;
    CInstance* box_ = nullptr;
};

TEST(EffectPathGeometry, StraightLineRuleAndSegmentCount) {
    struct Case {
        std::vector<DoublePoint> points;
        bool straight;
    } cases[] = {
        {{{0, 0}, {500, 39}, {1000, 0}}, true},
        {{{0, 0}, {500, 40}, {1000, 0}}, false},
        {{{0, 0}, {500, -39.9}, {1000, 0}}, true},
        {{{300, 300}, {300, 300}, {300, 300}}, false},  // start and end coincide
        {{{0, 0}, {1000, 0}}, false},
        {{{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsStraightLinePath(c.points), c.straight) << c.points[1].y;
    EXPECT_EQ(PathSegmentCount(0), 0);
    EXPECT_EQ(PathSegmentCount(1), 0);
    EXPECT_EQ(PathSegmentCount(4), 1);
    EXPECT_EQ(PathSegmentCount(5), 2);
}

TEST_F(EffectPathEditorTest, EndHandleDragOffsetsTheLineAndUndoRedoGiveTheSavedBytesBack) {
    CEffectInstance* effect = AddEffect(kLine, true);
    ASSERT_TRUE(effect);
    CEffectPathView view;
    ASSERT_TRUE(GetEffectPathEditor().LoadView(view));
    ASSERT_TRUE(view.straight);
    const std::vector<DoublePoint> before = PointsOf(effect);
    ASSERT_EQ(before.size(), 3u);
    Editor().RepaintNow();  // the shown path pins its start before anything is saved
    const std::string savedBefore = SavedBytes("before.tsl");
    const std::size_t history = HistorySize();

    // The end handle: its cursor, then a drag of (5, 3) pixels = (100, 60) twips.
    const CTwipsPoint end = view.handles[9];
    EXPECT_EQ(GetEffectPathEditor().HitTestEffectPath(end.x / 20, end.y / 20), kPathHandleEnd);
    EXPECT_EQ(GetEffectPathEditor().HitTestEffectPath(end.x / 20 + 10, end.y / 20), kPathHandleNone);
    window_.cursor = nullptr;
    EXPECT_TRUE(GetEffectPathEditor().SetEffectPathCursor(end.x / 20, end.y / 20));
    EXPECT_EQ(cursors_.IdOf(window_.cursor), 132);
    window_.cursor = nullptr;
    EXPECT_FALSE(GetEffectPathEditor().SetEffectPathCursor(end.x / 20 + 10, end.y / 20));
    EXPECT_EQ(window_.cursor, nullptr);
    CMouseTracker* tracker = Press(end);
    ASSERT_TRUE(tracker);
    tracker->TrackMouseMove(kMouseLeft, end.x / 20 + 2, end.y / 20 + 1);
    EXPECT_TRUE(GetEffectPathEditor().GetTracker().IsPreviewShown());
    // Nothing changes in the document during the drag.
    EXPECT_EQ(PointsOf(effect), before);
    tracker->TrackMouseMove(kMouseLeft, end.x / 20 + 5, end.y / 20 + 3);
    tracker->TrackButtonUp(0, end.x / 20 + 5, end.y / 20 + 3);
    EXPECT_FALSE(tracker->IsTracking());
    ASSERT_EQ(HistorySize(), history + 1);
    EXPECT_EQ(LastType(), COffsetPathCommand::kType);
    std::vector<DoublePoint> moved = PointsOf(effect);
    ASSERT_EQ(moved.size(), 3u);
    EXPECT_EQ(moved[2].x - before[2].x, 100);
    EXPECT_EQ(moved[2].y - before[2].y, 60);
    EXPECT_EQ(moved[1].x, (moved[0].x + moved[2].x) * 0.5);
    EXPECT_EQ(moved[1].y, (moved[0].y + moved[2].y) * 0.5);
    const std::string savedAfter = SavedBytes("after.tsl");
    EXPECT_NE(savedAfter, savedBefore);

    ASSERT_TRUE(Editor().GetCommandManager().Undo());
    EXPECT_EQ(PointsOf(effect)[2], before[2]);
    EXPECT_EQ(SavedBytes("undone.tsl"), savedBefore);
    ASSERT_TRUE(Editor().GetCommandManager().Redo());
    EXPECT_EQ(SavedBytes("redone.tsl"), savedAfter);
}

TEST_F(EffectPathEditorTest, BoxHandlesScaleAndRotateThroughThePathMatrixAndEscPushesNothing) {
    CEffectInstance* effect = AddEffect(kOval, false);
    ASSERT_TRUE(effect);
    CEffectPathView view;
    ASSERT_TRUE(GetEffectPathEditor().LoadView(view));
    ASSERT_FALSE(view.straight);
    Editor().RepaintNow();
    const std::string savedBefore = SavedBytes("before.tsl");
    const std::vector<DoublePoint> points = PointsOf(effect);
    const std::size_t history = HistorySize();

    // The cursors: horizontal on the sides x = xmin and x = xmax, vertical
    // on the others, the rotation cursor on its handle.
    const struct {
        int handle;
        int cursor;
    } cursorCases[] = {{2, 112}, {6, 112}, {4, 111}, {8, 111}, {9, 114}};
    for (const auto& c : cursorCases) {
        const CTwipsPoint& h = view.handles[c.handle - 1];
        EXPECT_EQ(GetEffectPathEditor().HitTestEffectPath(h.x / 20, h.y / 20), c.handle);
        window_.cursor = nullptr;
        EXPECT_TRUE(GetEffectPathEditor().SetEffectPathCursor(h.x / 20, h.y / 20));
        EXPECT_EQ(cursors_.IdOf(window_.cursor), c.cursor) << c.handle;
    }

    // Esc during a drag: no command, the parameters as they were.
    const CTwipsPoint side = view.handles[5];  // the side x = xmax
    CMouseTracker* tracker = Press(side);
    ASSERT_TRUE(tracker);
    tracker->TrackMouseMove(kMouseLeft, side.x / 20 + 30, side.y / 20);
    tracker->TrackKeyDown(kMouseLeft, kKeyEscape);
    EXPECT_FALSE(tracker->IsTracking());
    EXPECT_FALSE(GetEffectPathEditor().GetTracker().Ended());
    EXPECT_EQ(HistorySize(), history);
    EXPECT_EQ(SavedBytes("cancelled.tsl"), savedBefore);

    // The same drag released: one scaling command.
    tracker = Press(side);
    ASSERT_TRUE(tracker);
    tracker->TrackMouseMove(kMouseLeft, side.x / 20 + 30, side.y / 20);
    tracker->TrackButtonUp(0, side.x / 20 + 30, side.y / 20);
    ASSERT_EQ(HistorySize(), history + 1);
    EXPECT_EQ(LastType(), CSetPathMatrixCommand::kType);
    EXPECT_EQ(PointsOf(effect), points);  // the points stay, the matrix scales them
    CEffectPathView scaled;
    ASSERT_TRUE(GetEffectPathEditor().LoadView(scaled));
    EXPECT_GT(scaled.pathMatrix.a, 1.05);
    EXPECT_NEAR(scaled.pathMatrix.d, 1.0, 1e-6);
    // Scaled about its start: the start stays on the object.
    double x = points[0].x, y = points[0].y;
    scaled.pathMatrix.Map(x, y);
    EXPECT_NEAR(x, box_->matrix.translateX, 1);
    EXPECT_NEAR(y, box_->matrix.translateY, 1);
    const std::string savedScaled = SavedBytes("scaled.tsl");

    // The rotation handle.
    const CTwipsPoint turn = scaled.handles[8];
    EXPECT_EQ(GetEffectPathEditor().HitTestEffectPath(turn.x / 20, turn.y / 20), kPathHandleRotate);
    tracker = Press(turn);
    ASSERT_TRUE(tracker);
    tracker->TrackMouseMove(kMouseLeft, turn.x / 20 + 40, turn.y / 20 + 40);
    tracker->TrackButtonUp(0, turn.x / 20 + 40, turn.y / 20 + 40);
    ASSERT_EQ(HistorySize(), history + 2);
    EXPECT_EQ(LastType(), CSetPathMatrixCommand::kType);
    CEffectPathView turned;
    ASSERT_TRUE(GetEffectPathEditor().LoadView(turned));
    EXPECT_GT(std::abs(turned.pathMatrix.b), 0.01);
    const std::string savedTurned = SavedBytes("turned.tsl");

    ASSERT_EQ(Editor().GetCommandManager().UndoSteps(2), 2);
    EXPECT_EQ(SavedBytes("undone.tsl"), savedBefore);
    ASSERT_EQ(Editor().GetCommandManager().RedoSteps(1), 1);
    EXPECT_EQ(SavedBytes("redone1.tsl"), savedScaled);
    ASSERT_EQ(Editor().GetCommandManager().RedoSteps(1), 1);
    EXPECT_EQ(SavedBytes("redone2.tsl"), savedTurned);
}

TEST_F(EffectPathEditorTest, CurveHitTestDrawingAndTheObjectHitTest) {
    CEffectInstance* effect = AddEffect(kLine, true);
    ASSERT_TRUE(effect);
    CEffectPathView view;
    ASSERT_TRUE(GetEffectPathEditor().LoadView(view));
    // The middle of the straight line, in view twips.
    double mx = (view.points[0].x + view.points[2].x) / 2, my = (view.points[0].y + view.points[2].y) / 2;
    view.display.Map(mx, my);
    const CTwipsPoint middle{TruncToInt32(mx), TruncToInt32(my)};
    EXPECT_TRUE(GetEffectPathEditor().IsOnEffectPath(middle));
    EXPECT_FALSE(GetEffectPathEditor().IsOnEffectPath({middle.x + 400, middle.y - 400}));
    // A press there picks the selected object, though no shape is there.
    EXPECT_EQ(Editor().HitTestObject(middle), CStagePos(box_->stageObject));

    // The path is drawn over the stage image, and the paint after a drag
    // is released leaves no preview behind.
    window_.buffer.pixels.assign(window_.buffer.pixels.size(), 0xFFFFFFFFu);
    GetEffectPathEditor().DrawEffectPath(&window_.painter);
    // The curve's pen is dotted: some pixels of a small box around the
    // middle are drawn.
    int drawn = 0;
    for (int y = middle.y / 20 - 3; y <= middle.y / 20 + 3; ++y)
        for (int x = middle.x / 20 - 3; x <= middle.x / 20 + 3; ++x)
            drawn += window_.buffer.pixels[std::size_t(window_.buffer.height - 1 - y) * 400 + std::size_t(x)] !=
                     0xFFFFFFFFu;
    EXPECT_GT(drawn, 0) << middle.x << ", " << middle.y;
    EXPECT_FALSE(GetEffectPathEditor().GetTracker().IsPreviewShown());

    // Nothing without an effect selected in the timeline.
    timeline_.kind = TimelineSelectionKind::kInstanceRow;
    timeline_.effect = nullptr;
    EXPECT_FALSE(GetEffectPathEditor().IsOnEffectPath(middle));
    EXPECT_EQ(GetEffectPathEditor().HitTestEffectPath(view.handles[9].x / 20, view.handles[9].y / 20), 0);
    EXPECT_EQ(Press(view.handles[9]), nullptr);
}

TEST_F(EffectPathEditorTest, NonFinitePointsDrawNothingAndTakeNoDrag) {
    CEffectInstance* effect = AddEffect(kLine, true);
    ASSERT_TRUE(effect);
    CEffectPathView view;
    ASSERT_TRUE(GetEffectPathEditor().LoadView(view));
    const CTwipsPoint end = view.handles[9];
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
    for (double value : bad) {
        std::vector<DoublePoint> points = view.points;
        points[1].y = value;
        ASSERT_EQ(WritePathPoints(PathOf(effect).Get(), points), S_OK);
        CEffectPathView broken;
        EXPECT_FALSE(GetEffectPathEditor().LoadView(broken));
        EXPECT_EQ(GetEffectPathEditor().HitTestEffectPath(end.x / 20, end.y / 20), kPathHandleNone);
        EXPECT_EQ(Press(end), nullptr);
        EXPECT_FALSE(GetEffectPathEditor().SetEffectPathCursor(end.x / 20, end.y / 20));
        EXPECT_FALSE(GetEffectPathEditor().IsOnEffectPath(end));
        window_.buffer.pixels.assign(window_.buffer.pixels.size(), 0xFFFFFFFFu);
        GetEffectPathEditor().DrawEffectPath(&window_.painter);
        for (std::uint32_t p : window_.buffer.pixels) ASSERT_EQ(p, 0xFFFFFFFFu);
    }
    // An offset of such a path fails and writes nothing.
    COffsetPathCommand offset(PathOf(effect).Get(), 100, 0);
    EXPECT_FALSE(offset.Execute());

    // A stored matrix that is not finite hides a sound path; one far beyond
    // the float range is drawn (off the canvas) without harm.
    ASSERT_EQ(WritePathPoints(PathOf(effect).Get(), view.points), S_OK);
    struct {
        double scale;
        bool shown;
    } matrices[] = {{std::numeric_limits<double>::quiet_NaN(), false}, {1e300, true}};
    for (const auto& m : matrices) {
        ComPtr<ITSL_Matrix> matrix;
        ASSERT_EQ(CoCreateInstance(CLSID_TSL_Matrix, nullptr, CLSCTX_ALL, ITSL_Matrix::iid, matrix.ReceiveVoid()),
                  S_OK);
        matrix->SetElements(m.scale, 0, 0, m.scale, 0, 0);
        CComBSTR name("Path.Matrix");
        ASSERT_EQ(effect->parameters->SetValue(name.Get(), CComVariant(static_cast<IDispatch*>(matrix.Get()))), S_OK);
        CEffectPathView shown;
        EXPECT_EQ(GetEffectPathEditor().LoadView(shown), m.shown) << m.scale;
        GetEffectPathEditor().DrawEffectPath(&window_.painter);
        EXPECT_FALSE(GetEffectPathEditor().IsOnEffectPath(end));
        EXPECT_EQ(Press(end), nullptr);
    }
}

TEST_F(EffectPathEditorTest, StageSelectionFollowsTheTimeline) {
    ASSERT_TRUE(AddEffect(kLine, true));
    Editor().SetSelection(CStageObjectList(), false);
    CSignal* signal = CSignalRegistry::Instance()->Find("ChangeTimelineSel");
    ASSERT_TRUE(signal);

    timeline_.kind = TimelineSelectionKind::kInstanceRow;
    timeline_.instance = box_;
    signal->Fire(0);
    ASSERT_EQ(Editor().GetSelection().GetCount(), 1);
    EXPECT_TRUE(Editor().GetSelection().Contains(CStagePos(box_->stageObject)));

    // A hidden object is not selected.
    box_->visible = false;
    signal->Fire(0);
    EXPECT_TRUE(Editor().GetSelection().IsEmpty());
    box_->visible = true;
    signal->Fire(0);
    EXPECT_EQ(Editor().GetSelection().GetCount(), 1);

    // The scene-sound row empties it; nothing selected leaves it alone.
    timeline_.kind = TimelineSelectionKind::kSceneSound;
    timeline_.instance = nullptr;
    signal->Fire(0);
    EXPECT_TRUE(Editor().GetSelection().IsEmpty());
    Select();
    timeline_.kind = TimelineSelectionKind::kNothing;
    signal->Fire(0);
    EXPECT_EQ(Editor().GetSelection().GetCount(), 1);
}

// The scene's motion paths reach the stage editor: a point near one snaps
// onto it while one object is selected, a click of the Reshape tool on it
// makes it the active path, each effect keeps its one list, and a path that
// goes away leaves none behind.
TEST_F(EffectPathEditorTest, MotionPathsSnapAndArePickedByTheReshapeTool) {
    CEffectInstance* effect = AddEffect(kLine, true);
    ASSERT_TRUE(effect);
    CEffectPathView view;
    ASSERT_TRUE(GetEffectPathEditor().LoadView(view));
    std::vector<CPointList*> paths;
    GetEffectPathEditor().CollectMotionPaths({box_}, paths);
    ASSERT_EQ(paths.size(), 1u);
    CPointList* path = paths[0];
    ASSERT_EQ(path->Count(), 3);
    // In stage twips, its start on the object.
    EXPECT_EQ(path->First()->x, TruncToInt32(box_->matrix.translateX));
    EXPECT_EQ(path->First()->y, TruncToInt32(box_->matrix.translateY));
    double ex = view.points[2].x, ey = view.points[2].y;
    view.pathMatrix.Map(ex, ey);
    EXPECT_EQ(path->Last()->x, TruncToInt32(ex));
    EXPECT_EQ(path->Last()->y, TruncToInt32(ey));
    const std::int32_t mx = (path->First()->x + path->Last()->x) / 2, my = (path->First()->y + path->Last()->y) / 2;

    // Picking: within the pick tolerance only.
    EXPECT_EQ(Editor().FindPathAt(mx, my), path);
    EXPECT_EQ(Editor().FindPathAt(mx + 10, my - 10), path);
    EXPECT_EQ(Editor().FindPathAt(mx + 400, my - 400), nullptr);
    // Snapping: one object selected, a point 100 twips off lands on the line.
    std::int32_t x = mx + 60, y = my - 80;
    Editor().SnapPoint(x, y);
    CPointList::Node* start = nullptr;
    IntPoint nearest;
    EXPECT_LT(path->NearestCurvePoint(IntPoint{x, y}, start, nearest), 2.0);
    EXPECT_NE(x, mx + 60);
    x = mx + 2000, y = my - 2000;
    Editor().SnapPoint(x, y);
    EXPECT_EQ(x, mx + 2000);

    // The Reshape tool: a click on the path makes it active; the same list
    // comes back while its points stay.
    Editor().SetTool(kToolReshape, true);
    std::int32_t vx = mx, vy = my;
    Editor().StageToView(vx, vy);
    Editor().GetCurrentTool()->OnLButtonDown(kMouseLeft, {vx / 20, vy / 20});
    EXPECT_EQ(Editor().GetActivePath(), path);
    paths.clear();
    GetEffectPathEditor().CollectMotionPaths({box_}, paths);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0], path);
    EXPECT_EQ(path->Count(), 3);

    // A hidden object's paths, and an object without effects, give none.
    box_->visible = false;
    paths.clear();
    GetEffectPathEditor().CollectMotionPaths({box_, nullptr}, paths);
    EXPECT_TRUE(paths.empty());
    box_->visible = true;
    Editor().SetTool(kToolTransform, true);
}

}  // namespace
