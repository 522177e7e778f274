// A text typed with the text tool, deselected and picked again with the
// Transform tool where the canvas shows its glyphs, also after the document
// was saved and opened again; then moved, and saved at its new place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tessel/editing/commands/edit_support.h"
#include "Tessel/editing/commands/stage_command_factory.h"
#include "Tessel/editor/stage_editor_fixture.h"
#include "Tessel/editor/text_tool.h"

namespace {

class TextSelectionTest : public edit_test::EditTest {
protected:
    void SetUp() override {
        EditTest::SetUp();
        InstallEditCommandHooks();
        Bind();
    }
    void TearDown() override {
        if (GetStageEditor().HasState()) GetStageEditor().BindWindow(nullptr);
        SetTextToolDocument(nullptr);
        EditTest::TearDown();
    }
    void Bind() {
        GetStageEditor().BindWindow(&window);
        GetStageEditor().SetViewSize(window.width, window.height);
    }
    // A press, two moves and a release with the current tool, as the canvas
    // hands them over (a click when to is from).
    static void Gesture(CPixelPoint from, CPixelPoint to) {
        CTool* tool = GetStageEditor().GetCurrentTool();
        CTwipsPoint model;
        tool->ClientToModel(model, from.x, from.y);
        tool->OnLButtonDown(kMouseLeft, model);
        if (!tool->IsTracking()) return;
        if (!(to == from)) {
            tool->TrackMouseMove(kMouseLeft, (from.x + to.x) / 2, (from.y + to.y) / 2);
            tool->TrackMouseMove(kMouseLeft, to.x, to.y);
        }
        tool->TrackButtonUp(0, to.x, to.y);
    }
    static void Click(CPixelPoint at) { Gesture(at, at); }
    static int Selected() { return GetStageEditor().GetSelection().GetCount(); }

    // The text tool's box from (50, 50) to (200, 90) with the text typed
    // in it, committed by choosing the Transform tool.
    CInstance* TypeText(const std::u16string& text) {
        CStageEditor& editor = GetStageEditor();
        editor.SetTool(21, false);
        Gesture({50, 50}, {200, 90});
        auto* tool = static_cast<CTextTool*>(editor.GetCurrentTool());
        EXPECT_TRUE(tool->IsEditing());
        for (char16_t c : text) tool->OnChar(c, 1, 0);
        editor.SetTool(0, false);
        return Scene().instances.empty() ? nullptr : Scene().instances.back().get();
    }
    // The canvas pixels inside the text's box that show its (black) glyphs,
    // as the stage paints them now.
    std::vector<CPixelPoint> GlyphPixels(CInstance* text) {
        CStageEditor& editor = GetStageEditor();
        editor.RepaintAll();
        editor.RepaintNow();
        CTwipsRect box;
        CStagePos(text->stageObject).ComputeTransformedBounds(box);
        std::int32_t x0 = box.xmin, y0 = box.ymin, x1 = box.xmax, y1 = box.ymax;
        editor.StageToView(x0, y0);
        editor.StageToView(x1, y1);
        std::vector<CPixelPoint> out;
        const CPixelBuffer& image = window.image;
        for (int y = y0 / 20 + 2; y < y1 / 20 - 2; ++y) {
            for (int x = x0 / 20 + 2; x < x1 / 20 - 2; ++x) {
                const int row = image.topDown ? y : image.height - 1 - y;
                const std::uint32_t p = image.pixels[static_cast<std::size_t>(row) * image.width + x];
                if (((p >> 16) & 0xFF) < 0x40 && ((p >> 8) & 0xFF) < 0x40 && (p & 0xFF) < 0x40) out.push_back({x, y});
            }
        }
        return out;
    }
    void ExpectPickedOnItsGlyphs(CInstance* text) {
        const std::vector<CPixelPoint> glyphs = GlyphPixels(text);
        ASSERT_GT(glyphs.size(), 20u) << "the glyphs are not drawn";
        // Every third drawn pixel, so that each glyph is tried in many places.
        for (std::size_t i = 0; i < glyphs.size(); i += 3) {
            Click({300, 250});  // the empty stage
            ASSERT_EQ(Selected(), 0);
            Click(glyphs[i]);
            ASSERT_EQ(Selected(), 1) << "at pixel " << glyphs[i].x << ", " << glyphs[i].y;
            EXPECT_EQ((*GetStageEditor().GetSelection().begin()).GetOwner(), text);
        }
        // A rubber band around the box picks it as well.
        Click({300, 250});
        Gesture({40, 40}, {210, 100});
        EXPECT_EQ(Selected(), 1);
    }

    stage_test::FakeStageWindow window;
};

TEST_F(TextSelectionTest, ATypedTextIsPickedOnItsGlyphsAfterADeselectAndAfterReopening) {
    CInstance* text = TypeText(u"Abc");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(Selected(), 1);  // selected as it is committed
    ExpectPickedOnItsGlyphs(text);
    if (HasFatalFailure()) return;

    const auto path = Folder() / "text.zva";
    ASSERT_TRUE(doc->OnSaveDocument(path.string()));
    NewDocument();
    ASSERT_TRUE(doc->OnOpenDocument(path.string()));
    Bind();
    GetStageEditor().SetTool(0, false);
    ASSERT_EQ(Scene().instances.size(), 1u);
    ExpectPickedOnItsGlyphs(Scene().instances[0].get());
}

TEST_F(TextSelectionTest, APickedTextMovesAndIsSavedAtItsNewPlace) {
    CInstance* text = TypeText(u"Abc");
    ASSERT_NE(text, nullptr);
    const std::int32_t x = text->matrix.translateX, y = text->matrix.translateY;
    Click({300, 250});
    const std::vector<CPixelPoint> glyphs = GlyphPixels(text);
    ASSERT_FALSE(glyphs.empty());
    const CPixelPoint from = glyphs.front();
    Gesture(from, {from.x + 60, from.y + 40});

    const auto path = Folder() / "moved.zva";
    ASSERT_TRUE(doc->OnSaveDocument(path.string()));
    NewDocument();
    ASSERT_TRUE(doc->OnOpenDocument(path.string()));
    ASSERT_EQ(Scene().instances.size(), 1u);
    EXPECT_EQ(Scene().instances[0]->element->typeCode, ElementType::kText);
    EXPECT_EQ(Scene().instances[0]->matrix.translateX, x + 60 * 20);
    EXPECT_EQ(Scene().instances[0]->matrix.translateY, y + 40 * 20);
}

}  // namespace
