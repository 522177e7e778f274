// The text tool on a stage of its own: box drags, typing, Esc, commits,
// resizing, input-method sequences, cursors, the overlay and the defaults.
#include <gtest/gtest.h>

#include <map>

#include "Tessel/editor/stage_editor_fixture.h"
#include "Tessel/editor/text_tool.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/serialize_context.h"

namespace {

using stage_test::StageFixture;

// The document as the tool sees it: texts by stage object, and the commands
// it asked for.
class FakeTextDocument : public ITextToolDocument {
public:
    CRichTextElement* GetText(CStagePos object) override {
        auto it = texts.find(object.Get());
        return it == texts.end() ? nullptr : it->second;
    }
    CAffineMatrix GetTextMatrix(CStagePos object) override {
        CAffineMatrix m;
        object.GetMatrix(m);
        return m;
    }
    bool InsertText(CStageEditor&, std::unique_ptr<CRichTextElement> text) override {
        inserted.push_back(std::move(text));
        return true;
    }
    bool ChangeText(CStageEditor&, CRichTextElement* text, std::unique_ptr<CRichTextElement> state) override {
        changed.emplace_back(text, std::move(state));
        return true;
    }

    std::map<void*, CRichTextElement*> texts;
    std::vector<std::unique_ptr<CRichTextElement>> inserted;
    std::vector<std::pair<CRichTextElement*, std::unique_ptr<CRichTextElement>>> changed;
};

class TextToolTest : public StageFixture {
protected:
    void SetUp() override {
        StageFixture::SetUp();
        m_previousLibrary = CSerializeContext::Instance()->currentLibrary;
        CSerializeContext::Instance()->currentLibrary = &library;
        SetTextToolDocument(&document);
        Open();
        editor.SetTool(21, false);
        tool = static_cast<CTextTool*>(editor.GetCurrentTool());
    }
    void TearDown() override {
        if (tool && tool->IsEditing()) tool->CancelEdit();
        SetTextToolDocument(nullptr);
        StageFixture::TearDown();
        CSerializeContext::Instance()->currentLibrary = m_previousLibrary;
    }

    // Client pixels -> the tool's model twips.
    CTwipsPoint At(int x, int y) const {
        CTwipsPoint p;
        tool->ClientToModel(p, x, y);
        return p;
    }
    void Press(int x, int y, std::uint32_t flags = kMouseLeft) { tool->OnLButtonDown(flags, At(x, y)); }
    // A press, moves to (x1, y1) and a release there.
    void Drag(int x0, int y0, int x1, int y1) {
        Press(x0, y0);
        if (!tool->IsTracking()) return;
        tool->TrackMouseMove(kMouseLeft, (x0 + x1) / 2 + (x1 == x0 ? 1 : 0), (y0 + y1) / 2);
        tool->TrackMouseMove(kMouseLeft, x1, y1);
        tool->TrackButtonUp(0, x1, y1);
    }
    void Type(const std::u16string& text) {
        for (char16_t c : text) tool->OnChar(c, 1, 0);
    }
    std::u16string Text() const {
        std::u16string out;
        const auto& lines = tool->GetTextEditor().lines;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i > 0 && lines[i]->startsParagraph) out += u'\n';
            out += lines[i]->GetText();
        }
        return out;
    }

    CLibrary library;
    FakeTextDocument document;
    CTextTool* tool = nullptr;

private:
    CLibrary* m_previousLibrary = nullptr;
};

TEST_F(TextToolTest, AClickMakesNoBoxAndADragMakesOneOfAtLeastTheMinimumSize) {
    Press(50, 50);
    tool->TrackButtonUp(0, 50, 50);
    EXPECT_FALSE(tool->IsEditing());

    // A drag of one pixel: at least a default line high and the margins wide.
    Drag(50, 50, 51, 50);
    ASSERT_TRUE(tool->IsEditing());
    const CTextEditor& text = tool->GetTextEditor();
    const CTwipsPoint press = At(50, 50);
    EXPECT_EQ(text.box.left, press.x);
    EXPECT_EQ(text.box.top, press.y);
    EXPECT_GE(text.box.right - text.box.left, 80);
    // 24-point Times: ascent about 0.89 em of 480 twips.
    EXPECT_GT(text.box.bottom - text.box.top, 80 + 380);
    tool->OnChar(kKeyEscape, 1, 0);
    EXPECT_FALSE(tool->IsEditing());
    EXPECT_TRUE(document.inserted.empty());

    // Up and to the left: the press point stays the top-left corner.
    Drag(100, 100, 60, 70);
    ASSERT_TRUE(tool->IsEditing());
    EXPECT_EQ(text.box.left, At(100, 100).x);
    EXPECT_EQ(text.box.top, At(100, 100).y);
}

TEST_F(TextToolTest, TheCaretBlinksByTheWindowsTimerAndShowsAtOnceAfterAKey) {
    Drag(20, 20, 200, 60);
    ASSERT_TRUE(tool->IsEditing());
    ASSERT_TRUE(window.caretTick) << "editing starts the caret timer";
    tool->OnSetFocus();
    EXPECT_TRUE(tool->IsCaretShown());
    const int paints = window.paints;
    window.caretTick();
    EXPECT_FALSE(tool->IsCaretShown());
    EXPECT_GT(window.paints, paints) << "each phase is painted";
    window.caretTick();
    EXPECT_TRUE(tool->IsCaretShown());

    // Hidden when a key comes: the caret shows where it went.
    window.caretTick();
    Type(u"A");
    EXPECT_TRUE(tool->IsCaretShown());

    // Without the focus the caret neither blinks nor hides.
    tool->OnKillFocus();
    window.caretTick();
    EXPECT_TRUE(tool->IsCaretShown());

    tool->OnChar(kKeyEscape, 1, 0);
    EXPECT_FALSE(tool->IsEditing());
    EXPECT_FALSE(window.caretTick) << "the edit's end stops the timer";
}

TEST_F(TextToolTest, ACaretNearTheViewsEdgeScrollsItFiftyPixelsInside) {
    Drag(20, 20, 200, 60);
    ASSERT_TRUE(tool->IsEditing());
    CTextEditor& text = tool->GetTextEditor();
    CTextToolEditorHost& host = tool->GetHost();
    // Box-relative twips of the caret at window pixel x, on the box's first line.
    auto caretAt = [&](int scroll, int boxX, int& x1) {
        int y1 = 0, x2 = 0, y2 = 0;
        host.MapCaretPoint(text, boxX, 0, x1, y1, x2, y2, scroll);
    };
    int before = 0;
    caretAt(0, 0, before);
    // A caret 10 pixels from the right edge: the view moves it to 50 pixels inside.
    const int boxX = (window.width - 10 - before) * 20;
    int x = 0;
    caretAt(0, boxX, x);
    ASSERT_GE(x, window.width - 20);
    caretAt(1, boxX, x);
    int after = 0;
    caretAt(0, boxX, after);
    EXPECT_EQ(after, window.width - 50);
    // Without scrolling asked, nothing moves.
    caretAt(0, 0, x);
    int again = 0;
    caretAt(0, 0, again);
    EXPECT_EQ(x, again);
}

TEST_F(TextToolTest, EscDiscardsAndAClickOutsideCommitsACentredText) {
    Drag(20, 20, 200, 60);
    Type(u"Hello");
    EXPECT_EQ(Text(), u"Hello");
    tool->OnChar(kKeyEscape, 1, 0);
    EXPECT_TRUE(document.inserted.empty());
    EXPECT_EQ(editor.GetCurrentToolId(), 21);

    Drag(20, 20, 200, 60);
    const CElementRect box = tool->GetTextEditor().box;
    Type(u"Hi");
    Press(390, 290);  // outside the box
    EXPECT_FALSE(tool->IsEditing());
    EXPECT_EQ(editor.GetCurrentToolId(), 0);
    ASSERT_EQ(document.inserted.size(), 1u);
    const CRichTextElement& made = *document.inserted[0];
    EXPECT_EQ(made.textKind, 1);
    ASSERT_EQ(made.lines.size(), 1u);
    EXPECT_EQ(made.lines[0]->GetText(), u"Hi");
    const int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
    EXPECT_EQ(made.box.left, box.left - cx);
    EXPECT_EQ(made.box.top, box.top - cy);
    EXPECT_EQ(made.matrix.translateX, cx);
    EXPECT_EQ(made.matrix.translateY, cy);
    EXPECT_EQ(made.chars.size(), 2u);
}

TEST_F(TextToolTest, EmptyStaticTextsAreDroppedAndEmptyFieldsKept) {
    struct Case {
        int kind;
        std::size_t made;
    };
    for (const Case test : {Case{0, 0}, Case{1, 1}, Case{2, 1}}) {
        document.inserted.clear();
        editor.SetTool(21, false);
        tool->GetDefaults().settings.kind = test.kind;
        Drag(20, 20, 200, 60);
        tool->Deactivate();
        EXPECT_EQ(document.inserted.size(), test.made) << test.kind;
    }
}

TEST_F(TextToolTest, TypingPastTheBottomGrowsTheBoxInTheSameStep) {
    Drag(20, 20, 300, 21);
    CTextEditor& text = tool->GetTextEditor();
    Type(u"a");
    const CElementRect first = text.box;
    tool->OnChar(13, 1, 0);
    EXPECT_GT(text.box.bottom, first.bottom);
    EXPECT_EQ(text.box.bottom - text.box.top, text.GetTotalHeight() + 80);
    const std::size_t steps = text.undo.size();
    tool->Undo();
    EXPECT_EQ(text.undo.size(), steps - 1);
    EXPECT_EQ(Text(), u"a");
    EXPECT_EQ(text.box, first);
    tool->Redo();
    EXPECT_EQ(Text(), u"a\n");
    EXPECT_EQ(text.box.bottom - text.box.top, text.GetTotalHeight() + 80);
}

TEST_F(TextToolTest, ResizingKeepsTheLimitsAndEscRestores) {
    Drag(20, 20, 200, 60);
    Type(u"WWW");
    CTextEditor& text = tool->GetTextEditor();
    const CElementRect before = text.box;
    int hx = text.box.right, hy = text.box.bottom;
    CAffineMatrix view;
    editor.GetViewMatrix(view);
    view.TransformPoint(hx, hy);
    hx /= 20;
    hy /= 20;
    // Dragged far up and left: the box keeps the widest character and the
    // text.
    Press(hx, hy);
    ASSERT_TRUE(tool->IsResizing());
    tool->TrackMouseMove(kMouseLeft, hx - 3, hy - 3);
    tool->TrackMouseMove(kMouseLeft, 0, 0);
    EXPECT_GE(tool->GetDragRect().right - tool->GetDragRect().left, text.GetWidestAdvance() + 80);
    EXPECT_GE(tool->GetDragRect().bottom - tool->GetDragRect().top, text.GetTotalHeight() + 80);
    tool->TrackKeyDown(0, kKeyEscape);
    EXPECT_FALSE(tool->IsResizing());
    EXPECT_EQ(text.box, before);

    // A resize that ends is one undo step.
    Press(hx, hy);
    tool->TrackMouseMove(kMouseLeft, hx + 10, hy + 10);
    tool->TrackMouseMove(kMouseLeft, hx + 40, hy + 30);
    tool->TrackButtonUp(0, hx + 40, hy + 30);
    EXPECT_EQ(text.box.right, before.right + 800);
    tool->Undo();
    EXPECT_EQ(text.box, before);
    EXPECT_EQ(Text(), u"WWW");
}

// Each input-method sequence leaves one undo step, its text, nothing
// selected and the caret rectangle where the caret is.
TEST_F(TextToolTest, InputMethodSequencesCommitAsOneStep) {
    struct Case {
        const char* name;
        std::vector<std::u16string> preedits;
        std::u16string commit;
    };
    const Case cases[] = {
        {"korean", {u"\u314E", u"\uD558", u"\uD55C"}, u"\uD55C"},
        {"japanese", {u"\u306B", u"\u306B\u307B", u"\u65E5\u672C"}, u"\u65E5\u672C\u8A9E"},
        {"chinese", {}, u"\u4E2D\u6587"},
    };
    for (const Case& test : cases) {
        Drag(20, 20, 300, 60);
        Type(u"x");
        CTextEditor& text = tool->GetTextEditor();
        const std::size_t steps = text.undo.size();
        for (const auto& preedit : test.preedits) {
            tool->SetPreedit(preedit);
            // The composition stands selected in the text, all of it.
            TextPos from, to;
            text.GetSelection(from, to);
            EXPECT_EQ(to.column - from.column, int(preedit.size())) << test.name;
            EXPECT_EQ(Text(), u"x" + preedit) << test.name;
        }
        tool->CommitComposition(test.commit);
        EXPECT_EQ(Text(), u"x" + test.commit) << test.name;
        EXPECT_TRUE(text.IsSelectionEmpty()) << test.name;
        EXPECT_FALSE(tool->IsCompositionShown());
        EXPECT_EQ(text.undo.size(), steps + 1) << test.name;
        const CPixelRect caret = tool->GetCaretPixelRect();
        const CElementRect rect = text.GetCaretRect(text.caretColumn, text.caretLine);
        CAffineMatrix view;
        editor.GetViewMatrix(view);
        std::int32_t x = rect.left + text.box.left, y = rect.top + text.box.top;
        view.TransformPoint(x, y);
        EXPECT_EQ(caret.left, x / 20) << test.name;
        EXPECT_EQ(caret.top, y / 20) << test.name;
        tool->Undo();
        EXPECT_EQ(Text(), u"x") << test.name;
        tool->Redo();
        EXPECT_EQ(Text(), u"x" + test.commit) << test.name;
        tool->CancelEdit();
    }
}

TEST_F(TextToolTest, CursorsFollowThePlace) {
    EXPECT_TRUE(tool->OnSetCursor(0, At(100, 100)));
    EXPECT_EQ(window.cursor, reinterpret_cast<CCursorHandle>(std::intptr_t(102)));
    Drag(20, 20, 200, 60);
    EXPECT_TRUE(tool->OnSetCursor(0, At(30, 30)));
    EXPECT_EQ(window.cursor, reinterpret_cast<CCursorHandle>(std::intptr_t(136)));
    EXPECT_FALSE(tool->OnSetCursor(0, At(390, 290)));
    const CTextEditor& text = tool->GetTextEditor();
    int hx = text.box.right, hy = text.box.bottom;
    CAffineMatrix view;
    editor.GetViewMatrix(view);
    view.TransformPoint(hx, hy);
    EXPECT_TRUE(tool->OnSetCursor(0, At(hx / 20 + 4, hy / 20 - 4)));
    const auto id = reinterpret_cast<std::intptr_t>(window.cursor);
    EXPECT_GE(id, 110);
    EXPECT_LE(id, 113);
    tool->CancelEdit();
    editor.GetRoot()->SetCurrentLayer(CStagePos());
    EXPECT_TRUE(tool->OnSetCursor(0, At(100, 100)));
    EXPECT_EQ(window.cursor, reinterpret_cast<CCursorHandle>(std::intptr_t(137)));
    // Without a current layer a press starts nothing.
    Drag(20, 20, 200, 60);
    EXPECT_FALSE(tool->IsEditing());
}

TEST_F(TextToolTest, AnExistingTextIsEditedInPlaceAndChangedByOneCommand) {
    // The stage object stands for a placed text.
    const CStagePos object = AddRectangle(1000, 1000, 4000, 2000);
    auto element = std::make_unique<CRichTextElement>();
    element->autoSize = 0;
    element->box = CElementRect{1000, 1000, 4000, 2000};
    auto line = std::make_unique<CTextParagraph>(nullptr, 1, 0, 0, 0, 0, 0);
    line->AppendRun(std::make_unique<CTextRun>(CTextFormat("Times New Roman", 240, 0, 0, 0, 0, 0, "", ""), u"abc"));
    element->lines.push_back(std::move(line));
    document.texts[object.Get()] = element.get();
    const CStageObjectList none;
    editor.SetSelection(none, false);

    CTwipsPoint inside{2000, 1500};
    EXPECT_EQ(tool->FindTextObjectAt(inside), object);
    EXPECT_FALSE(tool->FindTextObjectAt(CTwipsPoint{500, 1500}).IsSet());

    // Unchanged: no command, the object is back and selected.
    tool->OnLButtonDown(kMouseLeft, inside);
    ASSERT_TRUE(tool->IsEditing());
    EXPECT_FALSE(tool->FindTextObjectAt(inside).IsSet());  // taken out while edited
    tool->Deactivate();
    EXPECT_TRUE(document.changed.empty());
    EXPECT_EQ(tool->FindTextObjectAt(inside), object);
    EXPECT_EQ(editor.GetSelection().GetCount(), 1);

    editor.SetTool(21, false);
    tool->OnLButtonDown(kMouseLeft, inside);
    ASSERT_TRUE(tool->IsEditing());
    tool->GetTextEditor().MoveToTextEnd();
    Type(u"d");
    tool->Deactivate();
    ASSERT_EQ(document.changed.size(), 1u);
    EXPECT_EQ(document.changed[0].first, element.get());
    ASSERT_EQ(document.changed[0].second->lines.size(), 1u);
    EXPECT_EQ(document.changed[0].second->lines[0]->GetText(), u"abcd");
    EXPECT_EQ(element->lines[0]->GetText(), u"abc");  // the command changes it
}

TEST_F(TextToolTest, TheOverlayShowsBoxTextAndSelection) {
    Drag(20, 20, 300, 60);
    Type(u"Hello");
    window.paints = 0;
    editor.RepaintNow();
    ASSERT_GT(window.paints, 0);
    // White inside the box, dark glyph pixels on the first line.
    const CPixelBuffer& image = window.image;
    auto pixel = [&](int x, int y) { return image.pixels[std::size_t(image.height - 1 - y) * image.width + x]; };
    int dark = 0;
    for (int y = 22; y < 50; ++y)
        for (int x = 22; x < 100; ++x)
            if ((pixel(x, y) & 0xFF) < 0x80) ++dark;
    EXPECT_GT(dark, 20);

    tool->GetTextEditor().SelectAll();
    editor.RepaintNow();
    int inverted = 0;
    for (int y = 22; y < 50; ++y)
        for (int x = 22; x < 100; ++x)
            if ((pixel(x, y) & 0xFFFFFF) == 0) ++inverted;
    EXPECT_GT(inverted, 100);
}

// A size given to the edited text redraws it as a text typed at that size
// shows: no glyph of the old size stays behind. The box is white over what
// the stage shows under it.
TEST_F(TextToolTest, TheOverlayRedrawnAfterAChangeShowsOnlyTheNewText) {
    AddRectangle(0, 0, 8000, 6000, 0xFFFF0000u);
    editor.RepaintAll();
    auto drawn = [this] {
        editor.RepaintNow();
        return window.image.pixels;
    };
    Drag(20, 20, 300, 80);
    Type(u"Hello");
    tool->GetTextEditor().SelectAll();
    drawn();
    tool->SetSize(720);
    const std::vector<std::uint32_t> changed = drawn();
    tool->CancelEdit();
    tool->GetTextEditor().defaultFormat.size = 720;
    Drag(20, 20, 300, 80);
    Type(u"Hello");
    tool->GetTextEditor().SelectAll();
    const std::vector<std::uint32_t> typed = drawn();
    ASSERT_EQ(changed.size(), typed.size());
    int differing = 0;
    for (std::size_t i = 0; i < typed.size(); ++i) differing += changed[i] != typed[i];
    EXPECT_EQ(differing, 0);
    const CPixelBuffer& image = window.image;
    auto pixel = [&](int x, int y) { return image.pixels[std::size_t(image.height - 1 - y) * image.width + x]; };
    EXPECT_EQ(pixel(250, 70) & 0xFFFFFF, 0xFFFFFFu);  // inside the box, past the text
    EXPECT_EQ(pixel(350, 70) & 0xFFFFFF, 0xFF0000u);  // the stage beside it
}

// With the stage away from the window's corner, the box frame is drawn
// around the box where the view shows it, as the text is.
TEST_F(TextToolTest, TheBoxFrameFollowsTheView) {
    CViewState view;
    editor.GetViewState(view);
    view.originX = 50 * 20;
    view.originY = 30 * 20;
    editor.SetViewState(&view, false);
    editor.RepaintAll();
    Drag(100, 100, 300, 140);
    ASSERT_TRUE(tool->IsEditing());
    Type(u"Hi");
    editor.RepaintNow();
    const CPixelBuffer& image = window.image;
    auto pixel = [&](int x, int y) { return image.pixels[std::size_t(image.height - 1 - y) * image.width + x]; };
    // Down the left side of the frame, one pixel outside the box, the dotted
    // pen differs from the pasteboard beside it; where the frame would be
    // without the view's origin, nothing is drawn.
    int framed = 0, stray = 0;
    for (int y = 105; y < 135; ++y) {
        if (pixel(99, y) != pixel(95, y)) ++framed;
        if (pixel(49, y) != pixel(45, y)) ++stray;
    }
    EXPECT_GE(framed, 12);
    EXPECT_EQ(stray, 0);
}

// A turned box shows the stage at its corners. When the stage is rendered
// again under the box, the next drawing shows the new stage there; the text
// is drawn once, over the window's picture, and never into the stage's own
// canvas.
TEST_F(TextToolTest, AStageRenderedAgainShowsAtATurnedBoxsCornersAndTheTextStaysOutOfTheCanvas) {
    AddRectangle(0, 0, 8000, 6000, 0xFFFF0000u);
    editor.RepaintAll();
    Drag(100, 100, 300, 160);
    ASSERT_TRUE(tool->IsEditing());
    Type(u"Hello");
    // Turned by 45 degrees about the box's centre.
    CTextEditor& text = tool->GetTextEditor();
    const std::int32_t cx = (text.box.left + text.box.right) / 2, cy = (text.box.top + text.box.bottom) / 2;
    CAffineMatrix turn(0.70710678f, 0.70710678f, -0.70710678f, 0.70710678f, 0, 0);
    std::int32_t mx = cx, my = cy;
    turn.TransformPoint(mx, my);
    turn.tx = cx - mx;
    turn.ty = cy - my;
    text.matrix = turn;
    editor.RepaintNow();
    const CPixelBuffer& image = window.image;
    auto pixel = [&](int x, int y) { return image.pixels[std::size_t(image.height - 1 - y) * image.width + x] & 0xFFFFFF; };
    // The top-left corner of the turned box's bounds lies outside the box.
    const int cornerX = cx / 20 - 85, cornerY = cy / 20 - 85;
    ASSERT_EQ(pixel(cornerX, cornerY), 0xFF0000u);

    AddRectangle(0, 0, 8000, 6000, 0xFF00FF00u);
    editor.RepaintAll();
    editor.RepaintNow();
    EXPECT_EQ(pixel(cornerX, cornerY), 0x00FF00u);
    int dark = 0;
    for (int y = cy / 20 - 60; y < cy / 20 + 60; ++y)
        for (int x = cx / 20 - 60; x < cx / 20 + 60; ++x)
            if ((pixel(x, y) & 0xFF) < 0x80 && (pixel(x, y) >> 8 & 0xFF) < 0x80 && (pixel(x, y) >> 16) < 0x80) ++dark;
    EXPECT_GT(dark, 20);
    // The stage's canvas (top row first) holds the stage alone: green
    // wherever the box lies.
    const CPixelBuffer& canvas = editor.GetCanvas().GetBitmap();
    int other = 0;
    for (int y = cy / 20 - 60; y < cy / 20 + 60; ++y)
        for (int x = cx / 20 - 60; x < cx / 20 + 60; ++x)
            if ((canvas.pixels[std::size_t(y) * canvas.width + x] & 0xFFFFFF) != 0x00FF00u) ++other;
    EXPECT_EQ(other, 0);
}

// Texts placed on the stage for the property operations.
class TextToolPropertiesTest : public TextToolTest {
protected:
    CRichTextElement* AddText(int kind, std::uint32_t flags, const CTextFormat& format, std::int32_t x) {
        const CStagePos object = AddRectangle(x, 1000, x + 3000, 2000);
        auto text = std::make_unique<CRichTextElement>();
        text->textKind = kind == 0 ? 1 : 2;
        text->editText.flags = std::uint16_t(flags);
        text->editText.SetHtml(kind == 2);
        text->autoSize = 0;
        text->box = CElementRect{x, 1000, x + 3000, 2000};
        auto line = std::make_unique<CTextParagraph>(nullptr, 1, 0, 0, 0, 0, 0);
        line->AppendRun(std::make_unique<CTextRun>(format, u"abc"));
        text->lines.push_back(std::move(line));
        document.texts[object.Get()] = text.get();
        placed.push_back(object);
        owned.push_back(std::move(text));
        return owned.back().get();
    }
    void SelectPlaced() {
        CStageObjectList list;
        for (CStagePos pos : placed) list.Add(pos);
        editor.SetSelection(list, false);
    }
    static CTextFormat Times(int size = 240) { return CTextFormat("Times New Roman", size, 0, 0, 0, 0, 0, "", ""); }

    std::vector<CStagePos> placed;
    std::vector<std::unique_ptr<CRichTextElement>> owned;
};

TEST_F(TextToolPropertiesTest, EnabledAndPerSelectionWordsFollowTheSituation) {
    std::uint32_t enabled = 0, per = 0;
    tool->GetEnabledProperties(enabled, per);  // idle, static default
    EXPECT_EQ(enabled, 0xFFF03E7Fu & ~0x180u);
    EXPECT_EQ(per, 0xFFFFFFFFu);

    // A static and a read-only dynamic text together.
    AddText(0, 0, Times(), 1000);
    AddText(1, CEditTextRecord::kReadOnly, Times(), 5000);
    SelectPlaced();
    tool->GetEnabledProperties(enabled, per);
    EXPECT_EQ(enabled, 0x00003E1Fu);
    EXPECT_EQ(per, 0u);

    // An editable HTML text alone: no selectable, URL or target.
    placed.clear();
    AddText(2, 0, Times(), 9000);
    SelectPlaced();
    tool->GetEnabledProperties(enabled, per);
    EXPECT_EQ(enabled, 0x000FFF9Fu & ~0x8180u);
    EXPECT_EQ(per, 0x19Fu);
}

TEST_F(TextToolPropertiesTest, CommonValuesOfSelectedTexts) {
    CTextFormat bold = Times();
    bold.bold = 1;
    AddText(1, CEditTextRecord::kBorder, Times(), 1000);
    AddText(1, CEditTextRecord::kBorder | CEditTextRecord::kReadOnly, bold, 5000);
    SelectPlaced();
    CTextFieldSettings settings;
    const int mask = tool->GetSettings(settings);
    EXPECT_EQ(settings.kind, 1);
    EXPECT_EQ(settings.border, 1);
    EXPECT_TRUE(mask & 0x02);
    EXPECT_FALSE(mask & 0x10);  // editable differs
    CTextFormat format;
    const int formatMask = tool->GetSelectionFormat(format);
    EXPECT_TRUE(formatMask & FormatMask::kFace);
    EXPECT_TRUE(formatMask & FormatMask::kSize);
    EXPECT_FALSE(formatMask & FormatMask::kBold);
    EXPECT_TRUE(tool->GetTextEditor().lines.empty());  // the editor is cleared again
}

TEST_F(TextToolPropertiesTest, SettersChangeTheEditTheSelectionOrTheDefaults) {
    // Idle: only the default.
    tool->SetSize(360);
    EXPECT_EQ(tool->GetTextEditor().defaultFormat.size, 360);
    tool->SetBorder(1);
    EXPECT_EQ(tool->GetDefaults().settings.border, 1);

    // Two selected texts: two change commands, each a resized copy.
    AddText(0, 0, Times(), 1000);
    AddText(0, 0, Times(), 5000);
    SelectPlaced();
    tool->SetSize(480);
    ASSERT_EQ(document.changed.size(), 2u);
    for (const auto& [old, state] : document.changed) {
        EXPECT_EQ(old->lines[0]->runs[0]->size, 240);
        EXPECT_EQ(state->lines[0]->runs[0]->size, 480);
    }
    document.changed.clear();
    tool->SetTextType(1);
    ASSERT_EQ(document.changed.size(), 2u);
    EXPECT_EQ(document.changed[0].second->textKind, 2);
    document.changed.clear();
    tool->SetMaxLength(12);
    ASSERT_EQ(document.changed.size(), 2u);
    EXPECT_EQ(document.changed[0].second->editText.maxLength, 12);
    EXPECT_TRUE(document.changed[0].second->editText.HasMaxLength());
    document.changed.clear();

    // Editing a dynamic text: a colour applies to all of it, one undo step;
    // field settings and the kind are undo steps of the edit too.
    editor.SetSelection(CStageObjectList(), false);
    tool->GetDefaults().settings.kind = 1;
    Drag(20, 20, 300, 60);
    Type(u"abcd");
    CTextEditor& text = tool->GetTextEditor();
    text.SetSelection(1, 0, 2, 0);
    const std::size_t steps = text.undo.size();
    tool->SetColor(0x0000FF);
    EXPECT_EQ(text.undo.size(), steps + 1);
    ASSERT_EQ(text.lines[0]->runs.size(), 1u);
    EXPECT_EQ(text.lines[0]->runs[0]->color, 0x0000FFu);
    tool->SetEditable(1);
    EXPECT_EQ(tool->GetSettings().canEdit, 1);
    EXPECT_EQ(tool->GetSettings().canSelect, 1);
    tool->SetTextType(2);
    EXPECT_EQ(tool->GetSettings().kind, 2);
    tool->Undo();
    EXPECT_EQ(tool->GetSettings().kind, 1);
    tool->Undo();
    EXPECT_EQ(tool->GetSettings().canEdit, 0);
    tool->Undo();
    EXPECT_EQ(text.lines[0]->runs[0]->color, 0u);
    EXPECT_EQ(text.lines[0]->GetText(), u"abcd");
}

TEST(TextToolDefaults, ReadCheckedAndWritten) {
    const auto folder = stage_test::ScratchFolder("texttool-defaults");
    {
        CProfile fresh(folder / "fresh.ini");
        const CTextToolDefaults d = LoadTextToolDefaults(&fresh);
        EXPECT_EQ(d.format.face, "Times New Roman");
        EXPECT_EQ(d.format.size, 480);
        EXPECT_EQ(d.settings.kind, 0);
        EXPECT_EQ(d.settings.multilineType, 1);
    }
    auto read = [&](std::vector<std::pair<const char*, int>> values) {
        CProfile profile(folder / "case.ini");
        for (auto& [entry, value] : values) profile.WriteProfileInt(kTextToolSection, entry, value);
        return LoadTextToolDefaults(&profile);
    };
    EXPECT_EQ(read({{"Font size", 200}}).format.size, 8);
    EXPECT_EQ(read({{"Font size", 12}}).format.size, 240);
    EXPECT_EQ(read({{"Indent", 65535}}).paragraph.indent, -1);
    EXPECT_EQ(read({{"TextType", 2}, {"CanEdit", 1}, {"CanSelect", 0}, {"MaxLength", 50}}).settings.maxLength, 0);
    EXPECT_EQ(read({{"TextType", 2}, {"CanEdit", 1}, {"CanSelect", 1}, {"MaxLength", 50}}).settings.maxLength, 50);
    EXPECT_EQ(read({{"TextType", 7}}).settings.kind, 0);
    EXPECT_EQ(read({{"MultilineType", 9}}).settings.multilineType, 0);
    EXPECT_EQ(read({{"Char Spacing", 61}}).format.letterSpacing, 0);
    EXPECT_EQ(read({{"Spacing", -360}}).paragraph.leading, -360);
    EXPECT_EQ(read({{"LeftMargin", 201}}).paragraph.leftMargin, 0);
    {
        CProfile profile(folder / "round.ini");
        CTextToolDefaults d = LoadTextToolDefaults(nullptr);
        d.settings.kind = 1;
        d.format.face = "Arial";
        d.format.size = 360;
        d.paragraph.indent = -20;
        SaveTextToolDefaults(&profile, d);
        const CTextToolDefaults back = LoadTextToolDefaults(&profile);
        EXPECT_EQ(back.settings.kind, 1);
        EXPECT_EQ(back.format.face, "Arial");
        EXPECT_EQ(back.format.size, 360);
        EXPECT_EQ(back.paragraph.indent, -20);
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
