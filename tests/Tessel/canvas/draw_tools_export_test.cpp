// Drawings and motion paths made with the tools, exported: the independent
// reader finds each drawn shape's edges and styles, the player shows the
// drawing as the stage does, and the motion-path plug-in's effects, started
// and drawn through the stage editor, build and play.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

#include "Tessel/canvas/path_effect_commands.h"
#include "Tessel/editing/commands/stage_command_factory.h"
#include "Tessel/editing/effects/effect_windows.h"
#include "Tessel/editor/draw_tools.h"
#include "Tessel/editor/render_object_tree.h"
#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/editor/stage/scene_stage.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/export/export_entry.h"
#include "Tessel/export/export_support.h"
#include "Tessel/model/document/effect_instance.h"
#include "Tessel/swf/reader/bitmap_decoding.h"
#include "support/external_tools.h"

namespace {

namespace fs = std::filesystem;

// The motion-path plug-in's effects.
const CLSID kScribble = MakeGuid("{A197AAFE-508C-4EF5-AE6E-B7F100BB838D}");
const CLSID kLine = MakeGuid("{395DE60E-3316-4766-99E6-20498899995B}");
const CLSID kCurve = MakeGuid("{5EAC2D5D-D042-43A0-A72D-289B89FA24B7}");
const CLSID kOval = MakeGuid("{91C866B4-D1B9-4732-BDB6-563815ECE69D}");

class ConfirmingEffectWindows : public CNoEffectWindows {
public:
    bool ShowPropertySheet(void*, int, int, const std::string&, ITSL_Parameters*, const std::vector<CLSID>&,
                           int) override {
        return true;
    }
};

class DrawToolsExportTest : public export_test::ExportTest {
protected:
    void SetUp() override {
        ExportTest::SetUp();
        InstallDocumentStageHooks();
        InstallEditCommandHooks();
        InstallPathEffectHost();
        SetEffectWindows(&effectWindows_);
        ASSERT_TRUE(doc_->OnNewDocument());
        movie_ = doc_->GetMovie();
        movie_->width = kWidth;
        movie_->height = kHeight;
        movie_->frameRate = 12.0f;
        ASSERT_TRUE(GetStageEditor().HasState());
    }
    void TearDown() override {
        SetEffectWindows(nullptr);
        ExportTest::TearDown();
        SetElementOutlineHooks({});
    }
    static CStageEditor& Editor() { return GetStageEditor(); }
    // A drag of the current tool in stage twips, as the canvas delivers it.
    static void Drag(CTwipsPoint from, CTwipsPoint to, std::uint32_t flags = kMouseLeft) {
        CTool* tool = Editor().GetCurrentTool();
        tool->OnBeginDrag(flags, from);
        tool->OnDrag(flags, {(from.x + to.x) / 2, (from.y + to.y) / 2});
        tool->OnDrag(flags, to);
        tool->OnEndDrag(flags, to);
    }
    static void PenClick(CTwipsPoint at) {
        CTool* tool = Editor().GetCurrentTool();
        tool->OnLButtonDown(kMouseLeft, at);
        tool->OnLButtonUp(0, at);
    }
    // The flat lines of the npm reader; empty when it is missing.
    void ExportAndParse(const fs::path& path, std::string& out) {
        ASSERT_TRUE(ExportSwfMovie(nullptr, path.c_str(), 0, 0));
        EXPECT_TRUE(sink_.messages.empty()) << (sink_.messages.empty() ? "" : sink_.messages[0]);
        if (test_support::NodeReaders().empty()) TESSEL_MISSING_TOOL("node readers");
        const test_support::ParsedSwf parsed = test_support::ParseSwf(path);
        EXPECT_TRUE(parsed.parsed) << parsed.output;
        EXPECT_TRUE(parsed.rawTags.empty());
        out = parsed.output;
    }
    static int CountMatches(const std::string& text, const std::string& pattern) {
        const std::regex re(pattern);
        int count = 0;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            if (std::regex_search(line, re)) ++count;
        return count;
    }

    static constexpr int kWidth = 200;
    static constexpr int kHeight = 150;
    ConfirmingEffectWindows effectWindows_;
};

TEST_F(DrawToolsExportTest, DrawnShapesExportTheirEdgesAndStylesAndLookAsOnStage) {
    CStageEditor& editor = Editor();
    editor.SetLineStyle(new CRenderLineStyle(40, CColor(0xFF203080u)));
    editor.SetFillStyle(new CRenderSolidFill(0xFFE0A020u));
    editor.SetTool(kToolRectangle, true);
    Drag({200, 200}, {1400, 1000});
    editor.SetTool(kToolOval, true);
    Drag({1800, 200}, {3600, 1400});
    editor.SetTool(kToolLine, true);
    Drag({200, 2600}, {3800, 1800});
    editor.SetTool(kToolPolygon, true);
    Drag({1000, 2000}, {1000, 1500});
    editor.SetTool(kToolPen, true);
    PenClick({2400, 2000});
    PenClick({3400, 2000});
    PenClick({3400, 2800});
    editor.GetCurrentTool()->OnRButtonDown(0, {});
    ASSERT_EQ(movie_->currentScene->instances.size(), 5u);

    const fs::path path = folder_ / "drawn.swf";
    std::string parsed;
    ExportAndParse(path, parsed);
    if (parsed.empty()) return;
    // Five shapes, each with its one line style of the drawn width.
    EXPECT_EQ(CountMatches(parsed, R"(^tags\.\d+\.type = DefineShape)"), 5) << parsed;
    EXPECT_EQ(CountMatches(parsed, R"(initialStyles\.line\.0\.width = 40$)"), 5) << parsed;
    // The rectangle, the oval and the polygon are filled; the open pen path
    // and the line are not.
    EXPECT_EQ(CountMatches(parsed, R"(initialStyles\.fill\.0\.color\.r = 224$)"), 3) << parsed;
    // The rectangle's four sides and the oval's eight curves are there.
    EXPECT_GE(CountMatches(parsed, R"(records\.\d+\.type = Edge)"), 4 + 8 + 1 + 3 + 2) << parsed;

    // The player's picture against the stage's.
    CRasterCanvas canvas(kWidth, kHeight);
    canvas.SetColor(CColor(255, 255, 255, 255));
    canvas.Clear();
    for (const auto& instance : movie_->currentScene->instances)
        RenderObjectTree(CStagePos(instance->stageObject), canvas);
    const CPixelBuffer ours = canvas.DetachBitmap();

    test_support::PlayOptions options;
    options.pngFolder = folder_ / "png";
    options.width = kWidth;
    options.height = kHeight;
    fs::create_directories(options.pngFolder);
    std::string reason;
    const auto played = test_support::PlayMovies({path}, options, reason);
    if (played.empty()) TESSEL_MISSING_TOOL(reason);
    ASSERT_EQ(played.size(), 1u);
    ASSERT_TRUE(played[0].loaded) << played[0].error;
    EXPECT_TRUE(played[0].problems.empty());
    std::ifstream in(played[0].png, std::ios::binary);
    const ByteVector png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ByteVector palette, pixels;
    ASSERT_EQ(DecodePngPixels(png.data(), png.size(), palette, pixels), 32);
    ASSERT_EQ(pixels.size(), std::size_t(kWidth) * kHeight * 4);
    int over = 0, worst = 0, far = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const std::uint32_t p = ours.pixels[std::size_t(kHeight - 1 - y) * kWidth + x];
            const std::uint8_t* q = &pixels[(std::size_t(y) * kWidth + x) * 4];
            const int off = std::max({std::abs(int(p >> 16 & 0xFF) - q[1]), std::abs(int(p >> 8 & 0xFF) - q[2]),
                                      std::abs(int(p & 0xFF) - q[3])});
            worst = std::max(worst, off);
            if (off > 24) ++over;
            if (off > 96) ++far;
        }
    // The two renderers smooth the 2-pixel strokes' edges and joins a little
    // differently; the areas agree (the smallest shape, the polygon, covers
    // some 800 pixels, so a missing or misplaced shape fails).
    EXPECT_LE(over, kWidth * kHeight * 3 / 100) << "worst " << worst << ", far " << far;
    EXPECT_LE(far, 150) << "worst " << worst;
}

TEST_F(DrawToolsExportTest, MotionPathEffectsStartDrawBuildAndPlay) {
    CStageEditor& editor = Editor();
    editor.SetTool(kToolRectangle, true);
    Drag({200, 200}, {600, 600});
    ASSERT_EQ(movie_->currentScene->instances.size(), 1u);
    CInstance* box = movie_->currentScene->instances[0].get();
    CStageObjectList list;
    list.Add(CStagePos(box->stageObject));
    editor.SetSelection(list, false);

    // The line: a drag.
    ASSERT_EQ(editor.StartPathEffect(kLine), S_OK);
    ASSERT_EQ(editor.GetCurrentToolId(), kToolPathLine);
    Drag({400, 400}, {3400, 2400});
    ASSERT_EQ(box->effects.size(), 1u) << (sink_.messages.empty() ? "" : sink_.messages[0]);
    // The curve: pen clicks and a right press.
    ASSERT_EQ(editor.StartPathEffect(kCurve), S_OK);
    ASSERT_EQ(editor.GetCurrentToolId(), kToolPathPen);
    PenClick({3400, 2400});
    PenClick({1000, 2600});
    PenClick({400, 400});
    EXPECT_TRUE(editor.GetCurrentTool()->OnRButtonDown(0, {}));
    ASSERT_EQ(box->effects.size(), 2u);
    // The scribble: a free-hand drag.
    ASSERT_EQ(editor.StartPathEffect(kScribble), S_OK);
    ASSERT_EQ(editor.GetCurrentToolId(), kToolPathPencil);
    CTool* pencil = editor.GetCurrentTool();
    pencil->OnBeginDrag(kMouseLeft, {400, 400});
    for (int i = 1; i <= 40; ++i) pencil->OnDrag(kMouseLeft, {400 + i * 60, 400 + (i % 10) * 80});
    pencil->OnEndDrag(kMouseLeft, {});
    ASSERT_EQ(box->effects.size(), 3u);
    // The oval: a ready path, its settings confirmed.
    editor.SetSelection(list, false);
    ASSERT_EQ(editor.StartPathEffect(kOval), S_OK);
    ASSERT_EQ(box->effects.size(), 4u);
    for (const auto& effect : box->effects) EXPECT_TRUE(effect->generator);
    for (std::size_t i = 1; i < box->effects.size(); ++i)
        EXPECT_EQ(box->effects[i]->start, box->effects[i - 1]->start + box->effects[i - 1]->length);

    const fs::path path = folder_ / "paths.swf";
    std::string parsed;
    ExportAndParse(path, parsed);
    if (parsed.empty()) return;
    EXPECT_GT(CountMatches(parsed, R"(^tags\.\d+\.type = ShowFrame)"), 24) << parsed;
    std::string reason;
    const auto played = test_support::PlayMovies({path}, test_support::PlayOptions{}, reason);
    if (played.empty()) TESSEL_MISSING_TOOL(reason);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_TRUE(played[0].loaded) << played[0].error;
    EXPECT_EQ(played[0].problems, std::vector<std::string>());
}

}  // namespace
