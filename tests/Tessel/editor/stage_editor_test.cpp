/*
 * Follows the stage editor's state between a profile and a window. Settings are read and clamped
 * when a state is created, changed through setters or in the state itself, and written back when
 * it is destroyed, so a test prepares the profile or cursor library before it calls Open. The tool
 * tests cover flags, cursors and the signals that report or cause a switch. The refresh tests
 * count renders, which compose the stage image, apart from paints, which put it in the window, and
 * check that areas collect while either is suspended and are handled on release.
 */
#include "Tessel/editor/stage_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "Tessel/editor/draw_tools.h"
#include "Tessel/editor/fill_tools.h"
#include "Tessel/editor/text_tool.h"
#include "Tessel/editor/transform_tools.h"
#include "Tessel/model/commands/update_lock.h"
#include "stage_editor_fixture.h"
#include "support/external_tools.h"

namespace {

using stage_test::StageFixture;

class StageSettingsTest : public StageFixture {};

// The profile object exists, but its scratch folder has just been emptied, so no entry is found
// and the settings take their defaults.
TEST_F(StageSettingsTest, WithoutAProfileTheStateHoldsTheDefaults) {
    Open();
    CStageEditorState& s = *editor.GetState();
    ASSERT_NE(s.lineStyle, nullptr);
    EXPECT_EQ(s.lineStyle->GetWidth(), 20);
    EXPECT_EQ(s.lineStyle->GetColor().GetARGB(), 0xFF000000u);
    ASSERT_NE(s.fillStyle, nullptr);
    EXPECT_EQ(s.fillStyle->GetFillType(), kRenderFillSolid);
    EXPECT_EQ(static_cast<CRenderSolidFill*>(s.fillStyle)->GetColor().GetARGB(), 0xFFFF0000u);
    CGridSettings grid;
    editor.GetGridSettings(grid);
    EXPECT_EQ(grid, CGridSettings());
    EXPECT_FALSE(editor.IsGridShown());
    EXPECT_FALSE(editor.IsSnapToGrid());
    EXPECT_TRUE(s.guideLinesShown);
    EXPECT_TRUE(editor.AreRulersShown());
    EXPECT_TRUE(editor.IsCanvasBorderShown());
    EXPECT_EQ(editor.GetMaskDisplay(), 1);
    EXPECT_EQ(editor.GetToolArray().GetCount(), kToolCount);
    EXPECT_EQ(editor.GetCurrentToolId(), -1);
    EXPECT_EQ(static_cast<CRoundRectTool*>(editor.GetToolArray().GetAt(kToolRoundRect))->GetRadius(), 80);
    EXPECT_EQ(static_cast<CPolygonTool*>(editor.GetToolArray().GetAt(kToolPolygon))->GetVertexCount(), 3);
    EXPECT_EQ(static_cast<CStarTool*>(editor.GetToolArray().GetAt(kToolStar))->GetPointCount(), 5);
}

// The values are written before Open because creating the state reads them. Numbers out of range
// move to the nearest limit: grid distances 50 and 5000 become 80 and 800, line width 0 becomes 1,
// radius 5 becomes 20, star count 2 becomes 3, and polygon counts 2000000000 and -4 become 50 and
// 3.
TEST_F(StageSettingsTest, ProfileValuesAreClampedAsRead) {
    profile->WriteProfileInt("Views\\Grid", "X-Distance", 50);
    profile->WriteProfileInt("Views\\Grid", "Y-Distance", 5000);
    profile->WriteProfileInt("LineStyle", "Width", 0);
    profile->WriteProfileInt("LineStyle", "Color", static_cast<int>(0xFF123456u));
    profile->WriteProfileInt("Tools\\Round Rect", "Radius", 5);
    profile->WriteProfileInt("Tools\\Star", "Vertex", 2);
    profile->WriteProfileInt("Tools\\Polygon", "Vertex", 2000000000);  // damaged: no huge arrays
    profile->WriteProfileInt("Tools\\Polygon Guide Line", "Vertex", -4);
    profile->WriteProfileInt("Views\\Grid", "Show", 7);
    profile->WriteProfileInt("Scene Set", "Mask Display", 0);
    profile->WriteProfileInt("FillStyle", "Type", 64);
    profile->WriteProfileInt("FillStyle", "SolidColor", static_cast<int>(0x8000FF00u));
    Open();
    CGridSettings grid;
    editor.GetGridSettings(grid);
    EXPECT_EQ(grid.x, 80);
    EXPECT_EQ(grid.y, 800);
    EXPECT_TRUE(editor.IsGridShown());
    EXPECT_EQ(editor.GetMaskDisplay(), 0);
    CStageEditorState& s = *editor.GetState();
    EXPECT_EQ(s.lineStyle->GetWidth(), 1);
    // Alpha is not read alike for lines and fills: the line entry 0xFF123456 comes back with alpha
    // 0, while the fill entry 0x8000FF00 keeps its 0x80. A line alpha saved by the editor still
    // survives the round trip, as the DestroyState test shows with 0x80102030.
    EXPECT_EQ(s.lineStyle->GetColor().GetARGB(), 0x00123456u);
    // Type 64 in the profile does not leave the state without a fill: it gives a solid one, and
    // SolidColor still applies.
    EXPECT_EQ(s.fillStyle->GetFillType(), kRenderFillSolid);
    EXPECT_EQ(static_cast<CRenderSolidFill*>(s.fillStyle)->GetColor().GetARGB(), 0x8000FF00u);
    CToolArray& tools = editor.GetToolArray();
    EXPECT_EQ(static_cast<CRoundRectTool*>(tools.GetAt(kToolRoundRect))->GetRadius(), 20);
    EXPECT_EQ(static_cast<CStarTool*>(tools.GetAt(kToolStar))->GetPointCount(), 3);
    EXPECT_EQ(static_cast<CStarTool*>(tools.GetAt(kToolStar))->GetOuterPoints().size(), 3u);
    EXPECT_EQ(static_cast<CPolygonTool*>(tools.GetAt(kToolPolygon))->GetVertexCount(), 50);
    EXPECT_EQ(static_cast<CPathPolygonTool*>(tools.GetAt(kToolPathPolygon))->GetVertexCount(), 3);
}

TEST_F(StageSettingsTest, GradientRecordsAndNoFillFromTheProfile) {
    struct Case {
        int type;
        const char* entry;
        const char* text;
        std::vector<std::pair<std::uint32_t, int>> stops;  // empty with type 255: no fill
    };
    // A record is a hex colour, an underscore and a ratio, and it counts only when a semicolon
    // ends it. The second row therefore loses its last stop, and the fourth gives a gradient with
    // no stops rather than no fill. Bad records are skipped one by one: in the fifth row the bad
    // hex digits, the short text and the ratio 999, too big for a byte, are dropped, and the valid
    // 0x11223344_7 after them is kept.
    const Case cases[] = {
        {16, "LinearRecords", "0xff0000ff_0;0xffff0000_255;", {{0xff0000ffu, 0}, {0xffff0000u, 255}}},
        {16, "LinearRecords", "0xff0000ff_0;0xffff0000_255", {{0xff0000ffu, 0}}},
        {18, "RadiaRecords", "", {{0xffc83200u, 100}, {0xffff0000u, 155}}},
        {18, "RadiaRecords", "0xff0000ff_0", {}},
        {18, "RadiaRecords", "0xGG0000ff_0;short;0x11223344_999;0x11223344_7;", {{0x11223344u, 7}}},
        {255, "", "", {}},
    };
    for (const Case& c : cases) {
        profile->WriteProfileInt("FillStyle", "Type", c.type);
        if (*c.entry) profile->WriteProfileString("FillStyle", c.entry, c.text);
        // No Open is needed, as the fill is built from the profile alone. The returned fill
        // carries a reference that belongs to the caller, hence the Release at the end of each
        // pass.
        CRenderFill* fill = editor.LoadFillStyle();
        if (c.type == 255) {
            EXPECT_EQ(fill, nullptr);
            continue;
        }
        ASSERT_NE(fill, nullptr);
        EXPECT_EQ(fill->GetFillType(), c.type) << c.text;
        const auto& stops = static_cast<CRenderGradientFill*>(fill)->GetStops();
        ASSERT_EQ(stops.size(), c.stops.size()) << c.text;
        for (std::size_t i = 0; i < stops.size(); ++i) {
            EXPECT_EQ(stops[i].color, c.stops[i].first) << c.text;
            EXPECT_EQ(stops[i].ratio, c.stops[i].second) << c.text;
        }
        fill->Release();
    }
}

// The star count 9, radius 300 and polygon count 7 differ from the defaults 5, 80 and 3, so a
// value that was not saved would show up as its default in the second state.
TEST_F(StageSettingsTest, DestroyStateKeepsEverySettingForTheNextState) {
    Open();
    {
        CGridSettings grid{0x112233, 120, 640};
        editor.SetGridSettings(grid);
        editor.ShowGrid(true);
        editor.SetSnapToGrid(true);
        editor.ShowRulers(false);
        editor.GetState()->guideLinesShown = false;
        auto* line = new CRenderLineStyle(60, CColor(0x80102030u));
        line->AddRef();
        // The state owns one reference to its line style. Replacing the pointer by hand means
        // taking a reference to the new style first, dropping the old one, and then storing the
        // pointer; the fill below is swapped the same way.
        editor.GetState()->lineStyle->Release();
        editor.GetState()->lineStyle = line;
        auto* radial = new CRenderRadialGradient();
        // Ratios run from 0 to 190 in steps of 10, so each fits a byte and tells which stop it
        // came from. Of the 20 stops the first 17 are saved, so the last one read back is number
        // 16 with ratio 160.
        for (int i = 0; i < 20; ++i) radial->AddStop(CColor(0xFF000000u | static_cast<std::uint32_t>(i)), static_cast<std::uint8_t>(i * 10));
        radial->AddRef();
        editor.GetState()->fillStyle->Release();
        editor.GetState()->fillStyle = radial;
        static_cast<CStarTool*>(editor.GetToolArray().GetAt(kToolStar))->SetPointCount(9);
        static_cast<CRoundRectTool*>(editor.GetToolArray().GetAt(kToolRoundRect))->SetRadius(300);
        static_cast<CPolygonTool*>(editor.GetToolArray().GetAt(kToolPolygon))->SetVertexCount(7);
        static_cast<CPathPolygonTool*>(editor.GetToolArray().GetAt(kToolPathPolygon))->SetVertexCount(6);
    }
    editor.DestroyState();
    EXPECT_FALSE(editor.HasState());
    Open(false);
    CStageEditorState& s = *editor.GetState();
    CGridSettings grid;
    editor.GetGridSettings(grid);
    EXPECT_EQ(grid, (CGridSettings{0x112233, 120, 640}));
    EXPECT_TRUE(editor.IsGridShown());
    EXPECT_TRUE(editor.IsSnapToGrid());
    EXPECT_FALSE(editor.AreRulersShown());
    EXPECT_FALSE(s.guideLinesShown);
    EXPECT_EQ(s.lineStyle->GetWidth(), 60);
    EXPECT_EQ(s.lineStyle->GetColor().GetARGB(), 0x80102030u);
    ASSERT_EQ(s.fillStyle->GetFillType(), kRenderFillRadialGradient);
    const auto& stops = static_cast<CRenderGradientFill*>(s.fillStyle)->GetStops();
    ASSERT_EQ(stops.size(), 17u);  // at most 17 records are written
    EXPECT_EQ(stops[16].ratio, 160);
    CToolArray& tools = editor.GetToolArray();
    EXPECT_EQ(static_cast<CStarTool*>(tools.GetAt(kToolStar))->GetPointCount(), 9);
    EXPECT_EQ(static_cast<CRoundRectTool*>(tools.GetAt(kToolRoundRect))->GetRadius(), 300);
    EXPECT_EQ(static_cast<CPolygonTool*>(tools.GetAt(kToolPolygon))->GetVertexCount(), 7);
    EXPECT_EQ(static_cast<CPathPolygonTool*>(tools.GetAt(kToolPathPolygon))->GetVertexCount(), 6);
    // No fill is kept as type 255.
    editor.GetState()->fillStyle->Release();
    editor.GetState()->fillStyle = nullptr;
    editor.DestroyState();
    Open(false);
    EXPECT_EQ(editor.GetState()->fillStyle, nullptr);
}

TEST_F(StageSettingsTest, PythonConfigParserReadsTheWrittenProfile) {
    Open();
    editor.SetGridSettings(CGridSettings{0xC0C0C0, 240, 400});
    editor.DestroyState();
    const auto script = folder / "read.py";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before Python starts. The profile writes its keys in double quotes; ConfigParser keeps those
    // quotes as part of the name and lowercases it, so X-Distance is looked up as "x-distance"
    // with the quotes included. Section names keep their case, and the four backslashes here end
    // up as one in the name.
    std::ofstream(script) << "import configparser, sys\n"
                             "p = configparser.ConfigParser(interpolation=None)\n"
                             "p.read(sys.argv[1], encoding='utf-8')\n"
                             "print(p['Views\\\\Grid']['\"x-distance\"'], p['LineStyle']['\"width\"'],\n"
                             "      p['FillStyle']['\"type\"'], p['Tools\\\\Star']['\"vertex\"'])\n";
    const std::string command = "python3 '" + script.string() + "' '" + (folder / "profile.ini").string() + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[256] = {};
    // At most 255 bytes are read, so the zero-filled buffer stays terminated. The pipe is read
    // before pclose, which waits for the command to end and returns its status.
    const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, pipe);
    const int status = ::pclose(pipe);
    if (status != 0 && std::string(buffer, n).find("No such file") != std::string::npos)
        TESSEL_MISSING_TOOL("python3");
    EXPECT_EQ(status, 0) << buffer;
    // 240 is the grid distance set above; 20, 0 and 5 are the default line width, the solid fill
    // type and the default star count, written although nobody changed them.
    EXPECT_EQ(std::string(buffer, n), "240 20 0 5\n");
}

// --- Setters: store, then refresh and repaint only on change -----------------

TEST_F(StageSettingsTest, SettersRepaintOnlyWhenTheValueChanges) {
    Open();
    struct Step {
        const char* name;
        std::function<void()> run;
        int renders;
        int paints;
    };
    // The order matters, since each step starts from what the one before left: the grid starts
    // hidden, so hiding it first is no change, and its colour costs a render only while it is
    // shown. Snapping is stored without drawing. The rulers need a paint but no new stage image, a
    // new view size renders without painting, and SetMaskDisplay repaints even when given the
    // value it already has.
    const std::vector<Step> steps = {
        {"grid shown again", [&] { editor.ShowGrid(false); }, 0, 0},
        {"grid shown", [&] { editor.ShowGrid(true); }, 1, 1},
        {"snap", [&] { editor.SetSnapToGrid(true); }, 0, 0},
        {"grid colour while shown", [&] { editor.SetGridSettings({0x0000FF, 400, 400}); }, 1, 1},
        {"grid hidden", [&] { editor.ShowGrid(false); }, 1, 1},
        {"grid colour while hidden", [&] { editor.SetGridSettings({0x00FF00, 400, 400}); }, 0, 0},
        {"rulers: paint only", [&] { editor.ShowRulers(false); }, 0, 1},
        {"rulers unchanged", [&] { editor.ShowRulers(false); }, 0, 0},
        {"border", [&] { editor.SetShowCanvasBorder(false); }, 1, 1},
        {"background without repaint", [&] { editor.SetBackgroundColor(0x00FFFF, false); }, 0, 0},
        {"background with repaint", [&] { editor.SetBackgroundColor(0x0000FF, true); }, 1, 1},
        {"background unchanged", [&] { editor.SetBackgroundColor(0x0000FF, true); }, 0, 0},
        {"work area", [&] { editor.SetWorkAreaColor(0x808080); }, 1, 1},
        {"mask display always", [&] { editor.SetMaskDisplay(1); }, 1, 1},
        {"same layer", [&] { editor.SetCurrentLayer(layer); }, 0, 0},
        {"view size without repaint", [&] { editor.SetViewSize(window.width + 10, window.height, false); }, 0, 0},
        {"view size", [&] { editor.SetViewSize(window.width, window.height + 10, true); }, 1, 0},
        {"view size unchanged", [&] { editor.SetViewSize(window.width, window.height + 10, true); }, 0, 0},
    };
    for (const Step& step : steps) {
        const int renders = editor.GetRenderCount(), paints = window.paints;
        step.run();
        EXPECT_EQ(editor.GetRenderCount() - renders, step.renders) << step.name;
        EXPECT_EQ(window.paints - paints, step.paints) << step.name;
    }
    CGridSettings grid;
    editor.GetGridSettings(grid);
    // The colour set while the grid was hidden was stored all the same; only the repaint was left
    // out.
    EXPECT_EQ(grid.color, 0x00FF00u);
    EXPECT_EQ(editor.GetBackgroundColor(), 0x0000FFu);
}

// --- Tools ---------------------------------------------------------------------

TEST_F(StageSettingsTest, AllToolsExistWithTheirIdsFlagsAndCursors) {
    Open();
    struct Row {
        int id;
        std::uint32_t flags;
        int cursor;  // with a current layer; 0: the tool's own rule
    };
    // The cursor column is what GetCursorId returns, which is not always what OnSetCursor shows:
    // tool 1 reports 131 but shows 108 over an empty stage.
    const Row rows[] = {
        {0, 0xE2, 0},   {1, 0xE6, 131}, {2, 1, 102},    {3, 1, 102},    {4, 1, 102},    {5, 1, 106},
        {6, 1, 104},    {7, 16, 123},   {8, 8, 121},    {9, 8, 125},    {10, 1, 106},   {11, 0, 128},
        {12, 0, 127},   {13, 0, 129},   {14, 1, 102},   {15, 1, 102},   {16, 1, 102},   {17, 1, 102},
        {18, 1, 102},   {19, 1, 102},   {20, 1, 104},   {21, 0x81, 102},
    };
    CToolArray& tools = editor.GetToolArray();
    for (const Row& row : rows) {
        auto* tool = dynamic_cast<CStageTool*>(tools.GetAt(row.id));
        ASSERT_NE(tool, nullptr) << row.id;
        EXPECT_EQ(tool->GetId(), row.id);
        EXPECT_EQ(tool->GetFlags(), row.flags) << row.id;
        EXPECT_EQ(tool->GetCursorId(), row.cursor) << row.id;
        // Cleared for each tool, so that a cursor left by the previous one cannot satisfy the
        // check below.
        window.cursor = nullptr;
        const bool shown = tool->OnSetCursor(0, CTwipsPoint());
        // The selection tools show what lies under the point: empty stage.
        const int expected = row.id <= kToolReshape ? 108 : row.cursor;
        EXPECT_EQ(shown, expected != 0) << row.id;
        if (shown) {
            EXPECT_EQ(window.cursor, editor.GetCursor(expected)) << row.id;
        }
    }
    ASSERT_NE(dynamic_cast<CPathPenTool*>(tools.GetAt(kToolPathPen)), nullptr);
    EXPECT_EQ(dynamic_cast<CPathPenTool*>(tools.GetAt(kToolPathPen))->GetEditor(), &editor);
    // Without a current layer the drawing tools show their other cursor.
    editor.GetRoot()->SetCurrentLayer(CStagePos());
    EXPECT_EQ(dynamic_cast<CStageTool*>(tools.GetAt(kToolPencil))->GetCursorId(), 107);
    EXPECT_EQ(dynamic_cast<CStageTool*>(tools.GetAt(kToolPen))->GetCursorId(), 105);
    EXPECT_EQ(dynamic_cast<CStageTool*>(tools.GetAt(kToolLine))->GetCursorId(), 103);
}

TEST_F(StageSettingsTest, MissingCursorLibraryLeavesEveryCursorNullAndToolsDecline) {
    // Replaces the library given in SetUp before the state exists. With no handle to show,
    // OnSetCursor returns false instead of setting a null cursor.
    editor.SetCursorLibrary(nullptr);
    Open();
    for (int id = kFirstCursorId; id <= kLastCursorId; ++id) EXPECT_EQ(editor.GetCursor(id), nullptr);
    EXPECT_FALSE(editor.GetToolArray().GetAt(kToolLine)->OnSetCursor(0, CTwipsPoint()));
    EXPECT_EQ(editor.GetCursor(101), nullptr);
    EXPECT_EQ(editor.GetCursor(141), nullptr);
}

class RecordingListener : public CSignalListener {
public:
    void OnSignal(std::intptr_t argument) override { args.push_back(argument); }
    std::vector<std::intptr_t> args;
};

TEST_F(StageSettingsTest, SetToolSwitchesNotifiesAndFollowsTheSelectSignal) {
    Open();
    struct Probe : CTool {
        std::vector<std::string>* log;
        const char* name;
        void Activate() override { log->push_back(std::string("activate ") + name); }
        void Deactivate() override { log->push_back(std::string("deactivate ") + name); }
    };
    RecordingListener toolSet;
    CSignal* signal = CSignalRegistry::Instance()->Find("ToolPropSet");
    signal->Connect(&toolSet);
    editor.SetTool(kToolLine, true);
    editor.SetTool(kToolLine, true);  // the current id: nothing
    editor.SetTool(kToolOval, false);  // silent
    editor.SetTool(99, true);          // not a tool
    // A single notification is left: the repeated id changes nothing, the switch to the oval is
    // silent, and 99 is ignored, so the oval stays current.
    EXPECT_EQ(toolSet.args, std::vector<std::intptr_t>{kToolLine});
    EXPECT_EQ(editor.GetCurrentToolId(), kToolOval);

    // Select does not replace every tool: the path line tool stays, while the path pencil gives
    // way to the transform tool. That switch is notified, although the SetTool calls before it
    // were silent.
    editor.SetTool(kToolPathLine, false);
    CSignalRegistry::Instance()->Find("Select")->Fire(0);
    EXPECT_EQ(editor.GetCurrentToolId(), kToolPathLine);
    editor.SetTool(kToolPathPencil, false);
    CSignalRegistry::Instance()->Find("Select")->Fire(0);
    EXPECT_EQ(editor.GetCurrentToolId(), kToolTransform);
    EXPECT_EQ(toolSet.args.back(), kToolTransform);
    // The listener is a local, while the signal comes from a registry shared by the tests, so it
    // has to be disconnected before it goes out of scope.
    signal->Disconnect(&toolSet);

    // After DestroyState the editor no longer listens.
    editor.DestroyState();
    // The signal outlives the state, so the editor must have disconnected itself by now. There is
    // no value to compare; the test passes if firing reaches nothing that was destroyed.
    CSignalRegistry::Instance()->Find("Select")->Fire(0);
}

// --- Update lock ------------------------------------------------------------------

TEST_F(StageSettingsTest, NestedUpdateLocksRenderTheUnionAndPaintOnce) {
    Open();
    const int renders = editor.GetRenderCount(), paints = window.paints;
    {
        CUpdateLock outer;
        {
            CUpdateLock inner;
            CTwipsRect a, b;
            a.Set(0, 0, 200, 200);
            b.Set(1000, 1000, 1400, 1200);
            // Under the locks the areas are merged into one bounding rectangle instead of being
            // rendered: 0, 0, 200, 200 and 1000, 1000, 1400, 1200 give 0, 0, 1400, 1200, the gap
            // between them included. Releasing the inner lock changes nothing; the outer one
            // brings a single render and a single paint.
            editor.RepaintRect(a);
            editor.RepaintNow();
            editor.RepaintRect(b);
            editor.RepaintNow();
            CTwipsRect expected;
            expected.Set(0, 0, 1400, 1200);
            EXPECT_EQ(editor.GetState()->pendingRefresh, expected);
        }
        EXPECT_EQ(editor.GetRenderCount(), renders);
        EXPECT_EQ(window.paints, paints);
    }
    EXPECT_EQ(editor.GetRenderCount(), renders + 1);
    EXPECT_EQ(window.paints, paints + 1);
    EXPECT_TRUE(editor.GetState()->pendingRefresh.IsEmpty());
    // A resume at count 0 stays at 0.
    editor.SuspendRefresh(true);
    // The argument true resumes and false suspends. If an unmatched resume took the count below 0,
    // the next suspend would merely bring it back to 0 and hold nothing off.
    editor.SuspendRepaint(true);
    EXPECT_EQ(editor.GetState()->refreshSuspendCount, 0);
    EXPECT_EQ(editor.GetState()->repaintSuspendCount, 0);
}

// A window asked to paint while an update holds the editor's painting off
// (a dialog over it closed) still shows the stage as last composed; the
// paint the release brings follows.
TEST_F(StageSettingsTest, PaintWhileSuspendedShowsTheLastComposedStage) {
    Open();
    AddRectangle(0, 0, 2000, 2000);
    CPixelSize stage{400, 300};
    editor.SetStageSize(stage, false);
    CViewState view;
    editor.GetDefaultViewState(view, 1);
    editor.SetViewState(&view, false);
    editor.RepaintAll();
    editor.RepaintNow();
    // A copy is needed because the window clears its own image at the next BeginPaint.
    const CPixelBuffer composed = window.image;
    // The 100 x 100 pixel square is in the image.
    ASSERT_GE(std::count(composed.pixels.begin(), composed.pixels.end(), 0xFFFF0000u), 99 * 99);
    {
        CUpdateLock lock;
        const int paints = window.paints;
        // BeginPaint has just filled the image with zeros, so matching the composed pixels proves
        // that Paint drew the stage and did not simply leave the old picture standing.
        IStagePainter* painter = window.BeginPaint();
        editor.Paint(painter);
        window.EndPaint(painter);
        EXPECT_EQ(window.image.pixels, composed.pixels);
        EXPECT_FALSE(editor.GetState()->pendingPaint.IsEmpty());
        // The one added paint is the test's own BeginPaint; the editor started none while the lock
        // was held, but kept the area pending for the release.
        EXPECT_EQ(window.paints, paints + 1);
    }
    EXPECT_TRUE(editor.GetState()->pendingPaint.IsEmpty());
}

TEST_F(StageSettingsTest, PaintWithoutStateWindowOrPainterDoesNothing) {
    editor.RepaintNow();
    editor.Paint(nullptr);
    Open();
    // BeginPaint now returns null before it counts, so RepaintNow has to stop without a painter
    // and the paint count stays 0.
    window.paintable = false;
    editor.RepaintNow();
    EXPECT_EQ(window.paints, 0);
    // From here a repaint request is only recorded. Passing a null painter to Paint must not count
    // as having painted, so the area stays pending until the resume.
    editor.SuspendRepaint(false);
    editor.RepaintNow();
    EXPECT_FALSE(editor.GetState()->pendingPaint.IsEmpty());
    editor.Paint(nullptr);  // still suspended: stays pending
    editor.SuspendRepaint(true);
    // The resume clears the pending area even though the window still cannot be painted, so the
    // request is not kept for a later paint.
    EXPECT_TRUE(editor.GetState()->pendingPaint.IsEmpty());
}

}  // namespace
