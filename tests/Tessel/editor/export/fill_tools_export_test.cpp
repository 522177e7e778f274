// A gradient laid out and turned by the fill tools exports: the independent
// reader finds the fill style, its stops and its matrix, and the player's
// picture shows the ramp where our stage shows it.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

#include "../stage_editor_fixture.h"
#include "Tessel/editing/commands/edit_support.h"
#include "Tessel/editing/commands/stage_command_factory.h"
#include "Tessel/editor/fill_tools.h"
#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/editor/stage/scene_stage.h"
#include "Tessel/editor/stage/shape_drawing.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/export/export_entry.h"
#include "Tessel/export/export_support.h"
#include "Tessel/model/elements/image_element.h"
#include "Tessel/model/elements/shape_element.h"
#include "support/external_tools.h"

namespace {

// Runs the export tests on a fresh 200 x 100 document, with the stage editor drawing into a fake
// window that belongs to the fixture. The editor is reached through GetStageEditor and keeps a
// pointer to that window, so the window must be bound after the document is made and unbound
// before the fixture goes.
class FillToolsExportTest : public export_test::ExportTest {
protected:
    void SetUp() override {
        ExportTest::SetUp();
        // The hooks go in before the new document, and the HasState check below confirms that the
        // editor has a stage to work on.
        InstallDocumentStageHooks();
        InstallEditCommandHooks();
        ASSERT_TRUE(doc_->OnNewDocument());
        movie_ = doc_->GetMovie();
        movie_->width = 200;
        movie_->height = 100;
        ASSERT_TRUE(GetStageEditor().HasState());
        GetStageEditor().BindWindow(&window_);
        GetStageEditor().SetViewSize(window_.width, window_.height);
    }
    void TearDown() override {
        // The editor lets go of the window first, while the window still exists. The outline hooks
        // are emptied only after the base class has finished its own teardown.
        GetStageEditor().BindWindow(nullptr);
        ExportTest::TearDown();
        SetElementOutlineHooks({});
    }

    stage_test::FakeStageWindow window_;
};

TEST_F(FillToolsExportTest, ALaidOutGradientExportsItsStopsAndMatrix) {
    CStageEditor& editor = GetStageEditor();
    // A 160 x 80 pixel rectangle at (20, 10) on a 200 x 100 stage.
    CShapeElement* shape = edit_test::NewRectangleShape(&Symbols(), 3200, 1600);
    CMatrix at;
    // Twips, 20 to a pixel: the offset (400, 200) is pixel (20, 10).
    at.translateX = 400;
    at.translateY = 200;
    movie_->currentScene->instances.push_back(std::make_unique<CInstance>(shape, at, CCxform()));
    RefreshCurrentScene(false);
    // The outline is fetched after the first refresh and its drawing stored in the shape. The
    // second refresh then shows the scene with the stored drawing.
    StoreDrawingInShape(GetElementOutline(shape), shape);
    RefreshCurrentScene(false);

    CRef<CRenderFill> linear(new CRenderLinearGradient());
    // Ratios run from 0 to 255, so the ramp is red at its start and blue at its end. The reader
    // and the pixel comparison below depend on this order.
    static_cast<CRenderGradientFill*>(linear.Get())->AddStop(CColor(0xFFFF0000u), 0);
    static_cast<CRenderGradientFill*>(linear.Get())->AddStop(CColor(0xFF0000FFu), 255);
    editor.SetFillStyle(linear.Get());
    // The ramp from the shape's left edge to its right edge, along x.
    ASSERT_TRUE(editor.ApplyGradientDrag(420, 1000, 3580, 1000));

    // The fill transform tool turns it a quarter round its middle: the end
    // handle dragged from right of the middle to below it.
    CViewState view;
    editor.GetViewState(view);
    // Scale 1 and a zero origin keep the steps between stage and view in whole pixels, so the
    // divisions by 20 below lose nothing.
    view.scale = 1;
    view.originX = view.originY = 0;
    editor.SetViewState(&view, false);
    editor.SetTool(kToolFillTransform, false);
    auto* tool = static_cast<CFillTransformTool*>(editor.GetCurrentTool());
    auto toView = [&](std::int32_t stageX, std::int32_t stageY) {
        editor.StageToView(stageX, stageY);
        return CTwipsPoint(stageX, stageY);
    };
    // The first press, inside the shape but away from the handles, only chooses the fill. Index 0
    // is the linear editor, and the cast after the check relies on that.
    tool->OnLButtonDown(kMouseLeft, toView(1000, 1600));
    ASSERT_EQ(tool->GetActiveIndex(), 0);
    auto* handles = static_cast<CLinearGradientHandles*>(tool->GetActiveEditor());
    const CTwipsPoint b = handles->GetB(), m = handles->GetM();
    EXPECT_EQ(m, CTwipsPoint(1600, 800));
    // Handle points are in the shape's own twips, so the shape's offset (400, 200) is added before
    // they are turned into view points.
    tool->OnLButtonDown(kMouseLeft, toView(400 + b.x, 200 + b.y));
    ASSERT_TRUE(tool->IsTracking());
    const CTwipsPoint to = toView(400 + m.x, 200 + m.y + 700);
    tool->TrackMouseMove(kMouseLeft, to.x / 20, to.y / 20);
    tool->TrackButtonUp(0, to.x / 20, to.y / 20);
    const CAffineMatrix turned = handles->GetFill()->GetMatrix();
    EXPECT_NEAR(turned.a, 0.0, 1e-3);
    // The end handle now lies 700 twips below the middle, which makes the ramp 1400 long. A
    // gradient is 32768 units wide before its matrix, so b is 1400 / 32768, about 0.043, and a
    // vanishes because the axis has no x part left.
    EXPECT_NEAR(turned.b, 1400.0 / 32768, 2e-3);

    const std::filesystem::path path = folder_ / "gradient.swf";
    ASSERT_TRUE(ExportSwfMovie(nullptr, path.c_str(), 0, 0));
    EXPECT_TRUE(sink_.messages.empty()) << (sink_.messages.empty() ? "" : sink_.messages[0]);
    // Everything above is checked without outside programs. Only reading the file back needs them.
    if (test_support::NodeReaders().empty()) TESSEL_MISSING_TOOL("node readers");
    const test_support::ParsedSwf parsed = test_support::ParseSwf(path);
    ASSERT_TRUE(parsed.parsed) << parsed.output;
    std::string fill;
    // The reader's output is a flat map with dotted keys. Cutting the last part, type, off the
    // matching key leaves the prefix under which the stops and the matrix of the same fill are
    // found.
    for (const auto& [key, value] : parsed.values)
        if (value == "LinearGradient" && key.find(".initialStyles.fill.0.type") != std::string::npos)
            fill = key.substr(0, key.rfind('.'));
    ASSERT_FALSE(fill.empty()) << parsed.output;
    auto number = [&](const std::string& key) {
        const auto it = parsed.values.find(fill + "." + key);
        // A missing key becomes a number no check accepts, so the test reports a failed comparison
        // and carries on with the others.
        return it == parsed.values.end() ? -1e9 : std::stod(it->second);
    };
    EXPECT_EQ(number("gradient.colors.length"), 2);
    EXPECT_EQ(number("gradient.colors.0.color.r"), 255);
    EXPECT_EQ(number("gradient.colors.0.ratio"), 0);
    EXPECT_EQ(number("gradient.colors.1.color.b"), 255);
    EXPECT_EQ(number("gradient.colors.1.ratio"), 255);
    // SWF keeps these four as 16.16 fixed point, so they come back slightly rounded. The
    // translation is whole twips and must match exactly.
    EXPECT_NEAR(number("matrix.scaleX"), turned.a, 1e-4);
    EXPECT_NEAR(number("matrix.rotateSkew0"), turned.b, 1e-4);
    EXPECT_NEAR(number("matrix.rotateSkew1"), turned.c, 1e-4);
    EXPECT_NEAR(number("matrix.scaleY"), turned.d, 1e-4);
    EXPECT_EQ(number("matrix.translateX"), turned.tx);
    EXPECT_EQ(number("matrix.translateY"), turned.ty);

    // The player's picture against our stage's, at points down the ramp.
    std::string reason;
    test_support::PlayOptions options;
    // Playing at the movie's own size makes one picture pixel equal one movie pixel, which the
    // lookup below relies on.
    options.width = movie_->width;
    options.height = movie_->height;
    options.pngFolder = folder_ / "png";
    std::filesystem::create_directories(options.pngFolder);
    const auto played = test_support::PlayMovies({path}, options, reason);
    if (played.empty()) TESSEL_MISSING_TOOL(reason);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_TRUE(played[0].loaded) << played[0].error;
    EXPECT_EQ(played[0].problems, std::vector<std::string>());
    ASSERT_FALSE(played[0].png.empty());
    CImageElement picture;
    ASSERT_TRUE(picture.ImportFile(played[0].png.string()));
    // Building the outline creates the display object that holds the decoded pixels. They are read
    // until FreeElementOutline at the end.
    BuildElementOutline(nullptr, &picture);
    const auto* shot = static_cast<const CRenderBitmap*>(picture.displayObject);
    ASSERT_NE(shot, nullptr);
    ASSERT_EQ(shot->GetWidth(), movie_->width);
    // The canvas is brought up to date before its pixels are read.
    editor.RepaintAll();
    const CPixelBuffer& ours = editor.GetCanvas().GetBitmap();
    // The turned ramp runs from y 15 to 85, 35 pixels each way from the middle at 50, so all five
    // samples lie on it and inside the shape.
    for (int y : {20, 35, 50, 65, 80}) {
        const int x = 80;
        const CTwipsPoint v = toView(x * 20, y * 20);
        const int cx = v.x / 20, cy = v.y / 20;
        ASSERT_LT(cy, ours.height);
        // Our buffer may hold its rows in either direction, and the flag tells which. The player's
        // picture is read bottom row first.
        const int row = ours.topDown ? cy : ours.height - 1 - cy;
        const std::uint32_t mine = ours.pixels[static_cast<std::size_t>(row) * ours.width + cx];
        const std::uint32_t theirs = shot->GetBits()[static_cast<std::size_t>(shot->GetHeight() - 1 - y) * shot->GetWidth() + x];
        for (int shift : {16, 8, 0})
            EXPECT_NEAR(static_cast<int>((mine >> shift) & 0xFF), static_cast<int>((theirs >> shift) & 0xFF), 24)
                << "at (" << x << ", " << y << ") channel " << shift << ": ours " << std::hex << mine << ", player "
                << theirs;
    }
    FreeElementOutline(&picture);
}

}  // namespace
