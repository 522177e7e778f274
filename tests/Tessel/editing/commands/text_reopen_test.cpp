// A text drawn and typed with the text tool, saved and opened again, then
// edited with the tool as a user does (typing at its end, Home and Delete,
// cut and paste), each edit ended by the Transform tool or by a click
// elsewhere: every edit reaches the text, its undo and redo, and the saved
// file, and the box keeps the width it was drawn with.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Tessel/editing/commands/edit_support.h"
#include "Tessel/editing/commands/stage_command_factory.h"
#include "Tessel/editor/stage_editor_fixture.h"
#include "Tessel/editor/text/rich_text.h"
#include "Tessel/editor/text_tool.h"
#include "Tessel/model/document/clipboard_transport.h"

namespace {

class FakeClipboard : public IClipboardTransport {
public:
    std::map<std::string, std::vector<std::uint8_t>> data;
    bool RegisterFormat(const std::string&, std::string&) override { return true; }
    bool IsFormatAvailable(const std::string& name) override { return data.count(name) != 0; }
    bool GetData(const std::string& name, std::vector<std::uint8_t>& out) override {
        auto it = data.find(name);
        if (it == data.end()) return false;
        out = it->second;
        return true;
    }
    bool SetData(const std::string& name, std::vector<std::uint8_t> block) override {
        data[name] = std::move(block);
        return true;
    }
};

class TextReopenTest : public edit_test::EditTest {
protected:
    void SetUp() override {
        EditTest::SetUp();
        InstallEditCommandHooks();
        SetClipboardTransport(&clipboard);
        Bind();
    }
    void TearDown() override {
        if (GetStageEditor().HasState()) GetStageEditor().BindWindow(nullptr);
        SetTextToolDocument(nullptr);
        SetClipboardTransport(nullptr);
        EditTest::TearDown();
    }
    void Bind() {
        GetStageEditor().BindWindow(&window);
        GetStageEditor().SetViewSize(window.width, window.height);
    }
    static CTextTool& Tool() { return *static_cast<CTextTool*>(GetStageEditor().GetCurrentTool()); }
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

    // The document's one text.
    CRichTextElement* Text() {
        if (Scene().instances.size() != 1) return nullptr;
        return dynamic_cast<CRichTextElement*>(Scene().instances[0]->element);
    }
    // Its lines, paragraphs apart by a line break.
    static std::u16string LinesOf(const CRichTextElement& text) {
        std::u16string out;
        for (std::size_t i = 0; i < text.lines.size(); ++i) {
            if (i > 0 && text.lines[i]->startsParagraph) out += u'\n';
            out += text.lines[i]->GetText();
        }
        return out;
    }
    // The characters its glyph records draw, which the stage and export show.
    static std::u16string GlyphsOf(const CRichTextElement& text) {
        std::u16string out;
        for (const auto& c : text.chars) out += char16_t(c->code);
        return out;
    }
    // Where the text shows on the canvas, in client pixels.
    CPixelPoint TextCentre() {
        CTwipsRect bounds;
        CStagePos(Scene().instances[0]->stageObject).ComputeTransformedBounds(bounds);
        std::int32_t x = (bounds.xmin + bounds.xmax) / 2, y = (bounds.ymin + bounds.ymax) / 2;
        GetStageEditor().StageToView(x, y);
        return {x / 20, y / 20};
    }
    void SaveAndReopen(const std::string& name) {
        const auto path = Folder() / name;
        ASSERT_TRUE(doc->OnSaveDocument(path.string()));
        NewDocument();
        ASSERT_TRUE(doc->OnOpenDocument(path.string()));
        Bind();
        ASSERT_TRUE(Text());
    }
    void ExpectText(const std::u16string& expected) {
        CRichTextElement* text = Text();
        ASSERT_TRUE(text);
        EXPECT_EQ(LinesOf(*text), expected);
        EXPECT_EQ(GlyphsOf(*text), expected);
    }

    FakeClipboard clipboard;
    stage_test::FakeStageWindow window;
};

TEST_F(TextReopenTest, EditsOfAReopenedTextReachTheTextItsHistoryAndTheFileAndKeepItsBox) {
    CStageEditor& editor = GetStageEditor();
    // A box 200 pixels wide, far wider than the word typed in it.
    editor.SetTool(21, false);
    Gesture({40, 50}, {240, 90});
    ASSERT_TRUE(Tool().IsEditing());
    for (char16_t c : std::u16string(u"Hello")) Tool().OnChar(c, 1, 0);
    editor.SetTool(0, false);
    ASSERT_TRUE(Text());
    const CElementRect drawn = Text()->box;
    EXPECT_GE(drawn.right - drawn.left, 200 * 20);

    SaveAndReopen("drawn.zva");
    ExpectText(u"Hello");
    EXPECT_EQ(Text()->box, drawn);

    struct Edit {
        const char* what;
        std::function<void(CTextTool&)> change;
        std::u16string after;
        bool endByClick;  // else by choosing the Transform tool
    };
    const Edit edits[] = {
        {"a letter typed at the end",
         [](CTextTool& tool) {
             tool.OnKeyDown(TextKey::kEnd, 1, 0);
             tool.OnChar(u'!', 1, 0);
         },
         u"Hello!", false},
        {"Home and Delete",
         [](CTextTool& tool) {
             tool.OnKeyDown(TextKey::kHome, 1, 0);
             tool.GetTextEditor().DeleteForward();
             tool.Refresh();
         },
         u"ello!", true},
        {"all cut, pasted back and a letter typed",
         [](CTextTool& tool) {
             CTextEditor& text = tool.GetTextEditor();
             text.SelectAll();
             text.Copy();
             text.DeleteForward();
             text.Paste();
             tool.OnChar(u'?', 1, 0);
         },
         u"ello!?", false},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.what);
        editor.SetTool(21, false);
        Click(TextCentre());
        ASSERT_TRUE(Tool().IsEditing());
        // The tool edits in the box drawn, so that nothing wraps.
        EXPECT_EQ(Tool().GetTextEditor().box.right - Tool().GetTextEditor().box.left, drawn.right - drawn.left);
        edit.change(Tool());
        const std::size_t steps = Manager().GetHistory().size();
        if (edit.endByClick)
            Click({window.width - 20, window.height - 20});  // the empty stage
        else
            editor.SetTool(0, false);
        EXPECT_EQ(Manager().GetHistory().size(), steps + 1);
        ExpectText(edit.after);
        ASSERT_TRUE(Text());
        EXPECT_EQ(Text()->lines.size(), 1u);
        EXPECT_EQ(Text()->box.right - Text()->box.left, drawn.right - drawn.left);
    }

    // The last edit is undone and done again as one step.
    ASSERT_TRUE(Manager().Undo());
    ExpectText(u"ello!");
    ASSERT_TRUE(Manager().Redo());
    ExpectText(u"ello!?");

    SaveAndReopen("edited.zva");
    ExpectText(u"ello!?");
    EXPECT_EQ(Text()->box.right - Text()->box.left, drawn.right - drawn.left);
    EXPECT_EQ(Text()->autoSize, 0);
}

}  // namespace
