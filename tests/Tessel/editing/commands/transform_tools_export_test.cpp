// Objects scaled, rotated, moved, copied and reshaped with the Transform and
// Reshape tools, gesture by gesture as the canvas feeds them: the exported
// movie, read by the npm reader, places every instance with its new matrix
// and draws the reshaped shape with the outline's edges.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Tessel/editing/commands/edit_support.h"
#include "Tessel/editing/commands/stage_command_factory.h"
#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/editor/stage_editor_fixture.h"
#include "Tessel/editor/transform_tools.h"
#include "Tessel/export/export_entry.h"
#include "Tessel/export/export_support.h"
#include "movie_reading.h"
#include "support/external_tools.h"

namespace {

class ToolExportTest : public export_test::ExportTest {
protected:
    void SetUp() override {
        ExportTest::SetUp();
        InstallDocumentStageHooks();
        InstallEditCommandHooks();
        ASSERT_TRUE(doc_->OnNewDocument());
        movie_ = doc_->GetMovie();
        movie_->width = 300;
        movie_->height = 200;
        ASSERT_TRUE(GetStageEditor().HasState());
        GetStageEditor().BindWindow(&window_);
    }
    void TearDown() override {
        if (GetStageEditor().HasState()) GetStageEditor().BindWindow(nullptr);
        ExportTest::TearDown();
        SetElementOutlineHooks({});
    }
    CInstance* Place(std::int32_t x, std::int32_t y) {
        CMatrix m;
        m.translateX = x;
        m.translateY = y;
        auto* shape = edit_test::NewRectangleShape(doc_->GetSymbolLibrary(), 400, 400);
        movie_->currentScene->instances.push_back(std::make_unique<CInstance>(shape, m, CCxform()));
        return movie_->currentScene->instances.back().get();
    }
    // The client pixel of an instance's local point.
    static CPixelPoint Pixel(CInstance* instance, std::int32_t x, std::int32_t y) {
        CAffineMatrix m;
        CStagePos(instance->stageObject).GetMatrix(m);
        m.TransformPoint(x, y);
        GetStageEditor().StageToView(x, y);
        return {x / 20, y / 20};
    }
    // A press, two moves and a release (a click when to is from) with the
    // current tool, as the canvas hands them over.
    static void Gesture(int toolId, CPixelPoint from, CPixelPoint to, std::uint32_t release = kMouseLeft) {
        CStageEditor& editor = GetStageEditor();
        editor.SetTool(toolId, false);
        CTool* tool = editor.GetCurrentTool();
        CTwipsPoint model;
        tool->ClientToModel(model, from.x, from.y);
        tool->OnLButtonDown(kMouseLeft, model);
        if (!tool->IsTracking()) return;
        if (!(to == from)) {
            tool->TrackMouseMove(kMouseLeft, (from.x + to.x) / 2, (from.y + to.y) / 2);
            tool->TrackMouseMove(kMouseLeft, to.x, to.y);
        }
        tool->TrackButtonUp(release & ~kMouseLeft, to.x, to.y);
    }
    static void Select(CInstance* instance) {
        CStageObjectList list;
        list.Add(CStagePos(instance->stageObject));
        GetStageEditor().SetSelection(list, false);
        GetStageEditor().GetCurrentTool()->Activate();
    }

    stage_test::FakeStageWindow window_;
    CMovie* movie_ = nullptr;
};

TEST_F(ToolExportTest, GesturesExportTheirMatricesAndEdges) {
    CInstance* scaled = Place(400, 400);
    CInstance* turned = Place(1400, 400);
    CInstance* moved = Place(2400, 400);
    CInstance* reshaped = Place(600, 2000);
    RefreshCurrentScene(false);
    CStageEditor& editor = GetStageEditor();
    editor.SetTool(kToolTransform, false);

    Select(scaled);
    Gesture(kToolTransform, Pixel(scaled, 400, 400), Pixel(scaled, 600, 500));
    EXPECT_NE(scaled->matrix.scaleX, 1.0f);
    Select(turned);
    const CPixelPoint zone = Pixel(turned, 0, 0);
    Gesture(kToolTransform, {zone.x - 6, zone.y - 6}, {zone.x - 6, zone.y + 20});
    EXPECT_NE(turned->matrix.rotateSkew0, 0.0f);
    Select(moved);
    Gesture(kToolTransform, Pixel(moved, 200, 200), Pixel(moved, 300, 500));
    EXPECT_EQ(moved->matrix.translateX, 2500);
    Gesture(kToolTransform, Pixel(moved, 200, 200), Pixel(moved, 200, 600), kMouseLeft | kMouseCtrl);
    ASSERT_EQ(movie_->currentScene->instances.size(), 5u);

    // The outline: a corner dragged, an edge bent, a point inserted by a
    // click on an edge and the bottom left corner clicked away.
    Select(reshaped);
    Gesture(kToolReshape, Pixel(reshaped, 400, 400), Pixel(reshaped, 600, 500));
    Gesture(kToolReshape, Pixel(reshaped, 200, 0), Pixel(reshaped, 200, -200));
    Gesture(kToolReshape, Pixel(reshaped, 0, 200), Pixel(reshaped, 0, 200));
    Gesture(kToolReshape, Pixel(reshaped, 0, 400), Pixel(reshaped, 0, 400));
    CStagePos object(reshaped->stageObject);
    const COutlineGroup* g = object.GetGroupsBegin().Group();
    const std::string expected = movie_reading::OutlineEdges(g);
    bool movedCorner = false;
    const COutlineEdge* head = g->GetPathsBegin().PathHead();
    for (const COutlineEdge* e = head->pathNext; e != head; e = e->pathNext)
        movedCorner = movedCorner || (e->end->x == 600 && e->end->y == 500);
    EXPECT_TRUE(movedCorner);
    EXPECT_NE(expected.find('c'), std::string::npos) << expected;
    EXPECT_EQ(std::count(expected.begin(), expected.end(), ';'), 4) << expected;  // one in, one out

    const std::filesystem::path path = folder_ / "gestures.swf";
    ASSERT_TRUE(ExportSwfMovie(nullptr, path.c_str(), 0, 0));
    if (test_support::NodeReaders().empty()) TESSEL_MISSING_TOOL("node readers");
    const test_support::ParsedSwf parsed = test_support::ParseSwf(path);
    ASSERT_TRUE(parsed.parsed) << parsed.output;
    const movie_reading::ReadMovie movie = movie_reading::ReadFlatLines(parsed.output);
    const auto& instances = movie_->currentScene->instances;
    ASSERT_EQ(movie.placements.size(), instances.size()) << parsed.output;
    for (std::size_t i = 0; i < instances.size(); ++i) {
        SCOPED_TRACE(i);
        movie.ExpectPlaced(movie.placements[i], instances[i]->matrix);
    }
    // The reshaped instance's shape: its edge records are the outline's.
    EXPECT_EQ(movie.ShapeEdges(movie.placements[3]), expected);
}

}  // namespace
