// Layout rules of the editor with fixed metrics: where lines start, where
// they wrap and pull back, how the box widens, hit tests and caret
// rectangles.

#include <gtest/gtest.h>

#include "Tessel/editor/text/fixed_host.h"

namespace {

using text_test::Fill;
using text_test::FixedHost;
using text_test::Layout;
using text_test::Plain;

TEST(TextLayout, WrapsAtBlanksAndHyphensAndCutsLongWords) {
    // A box of 579 twips leaves 500, five characters of 100.
    struct Case {
        std::u16string text;
        std::string layout;
    } cases[] = {
        {u"aaa bbb ccc", "aaa /bbb /ccc"},
        {u"abcdefgh", "abcde/fgh"},      // a word longer than the line is cut
        {u"aa-bbbb", "aa-/bbbb"},        // a hyphen breaks after itself
        {u"abcde ", "abcde/ "},          // a blank moves only as the last character
        {u"ab cd", "ab cd"},             // exactly full
        {u" abcdefg", " abcd/efg"},      // a blank that starts the line is no break
    };
    for (const Case& c : cases) {
        FixedHost host;
        CTextEditor editor(&host);
        Fill(editor, 579, {c.text});
        EXPECT_EQ(Layout(editor), c.layout) << std::string(c.text.begin(), c.text.end());
        for (std::size_t i = 1; i < editor.lines.size(); ++i) {
            EXPECT_EQ(editor.lines[i]->startsParagraph, 0);
            EXPECT_EQ(editor.lines[i]->top, editor.lines[i - 1]->top + editor.lines[i - 1]->height);
        }
    }
}

TEST(TextLayout, StartOfLinePerAlignment) {
    FixedHost host;
    CTextEditor editor(&host);
    Fill(editor, 2079, {u"aaaa bbbb cccc dddd"});
    // Width 2000 less margins 100 + 0 and indent 200 on the first line.
    for (auto& line : editor.lines) {
        line->leftMargin = 100;
        if (line->startsParagraph) line->indent = 200;
    }
    editor.ReflowAll();
    ASSERT_EQ(Layout(editor), "aaaa bbbb cccc /dddd");
    EXPECT_EQ(editor.lines[0]->GetStartX(), 340);
    EXPECT_EQ(editor.lines[1]->GetStartX(), 140);

    // Right-aligned text filling its room starts where left-aligned text does.
    FixedHost other;
    CTextEditor right(&other);
    Fill(right, 579, {u"abcde"});
    right.lines[0]->alignment = 2;
    EXPECT_EQ(right.lines[0]->GetStartX(), 40);
    right.lines[0]->alignment = 1;  // centred in the box: (579 + 1) / 2 - 500 / 2 + 40
    EXPECT_EQ(right.lines[0]->GetStartX(), 80);
    right.lines[0]->runs[0]->text = u"ab";
    right.lines[0]->runs[0]->Measure();
    EXPECT_EQ(right.lines[0]->GetStartX(), (579 + 1) / 2 - 100 + 40);
}

TEST(TextLayout, DeletingPullsTheContinuationBack) {
    FixedHost host;
    CTextEditor editor(&host);
    Fill(editor, 579, {u"aaa bb"});
    ASSERT_EQ(Layout(editor), "aaa /bb");
    editor.MoveCaret(1, 0, 1);
    editor.CollapseToCaret();
    editor.DeleteBackward();
    EXPECT_EQ(Layout(editor), "aa bb");
    EXPECT_EQ(editor.caretColumn, 0);
    editor.Undo();
    EXPECT_EQ(Layout(editor), "aaa /bb");
    EXPECT_EQ(editor.caretColumn, 1);
}

TEST(TextLayout, ATooWideCharacterWidensTheBoxInTheSameUndoStep) {
    FixedHost host;
    CTextEditor editor(&host);
    Fill(editor, 179, {u"a"});  // room 100: a W of 150 cannot fit
    editor.MoveCaret(1, 0, 1);
    editor.CollapseToCaret();
    editor.TypeChar(u'W');
    EXPECT_EQ(editor.box.right, 150 + 81);
    EXPECT_EQ(Layout(editor), "a/W");
    ASSERT_EQ(editor.undo.size(), 1u);
    editor.Undo();
    EXPECT_EQ(editor.box.right, 179);
    EXPECT_EQ(Layout(editor), "a");
    editor.Redo();
    EXPECT_EQ(editor.box.right, 231);
    EXPECT_EQ(Layout(editor), "a/W");
}

// Loading wraps every line in the box its widest character needs, also the
// lines wrapped before a later one widened it; a negative first-line indent
// gives the character no room, and a line never narrows the box.
TEST(TextLayout, LoadingWrapsEveryLineInTheWidenedBox) {
    struct Paragraph {
        std::u16string text;
        int left, right, indent;
    };
    struct Case {
        const char* name;
        int width;
        std::vector<Paragraph> paragraphs;
        std::string layout;
        int right;
    } cases[] = {
        // Room 250 wraps the first paragraph at two characters; the second
        // has 50 between its margins, so the box becomes 100 + 100 + 100 + 81.
        {"widened after the first paragraph", 330, {{u"aaaa", 0, 0, 0}, {u"b", 100, 100, 0}}, "aaa/a|b", 381},
        // Room 60 between the margins: an indent of -50 must not lower the
        // request below 100 + 100 + 100 + 81 (nor below the box's 340).
        {"negative indent", 340, {{u"ab", 100, 100, -50}}, "a/b", 381},
        // The second paragraph widens the box again, and the first one's
        // lines join in it.
        {"both", 330, {{u"ab", 100, 100, -50}, {u"cc", 150, 100, 0}}, "ab|c/c", 431},
    };
    for (const Case& c : cases) {
        FixedHost host;
        CTextEditor editor(&host);
        LineVector source;
        for (const Paragraph& paragraph : c.paragraphs) {
            auto line = std::make_unique<CTextParagraph>(nullptr, 1, 0, 0, paragraph.left, paragraph.right,
                                                         paragraph.indent);
            line->AppendRun(std::make_unique<CTextRun>(Plain(), paragraph.text));
            source.push_back(std::move(line));
        }
        editor.LoadLines(source, CElementRect{0, 0, c.width, 2000});
        EXPECT_EQ(Layout(editor), c.layout) << c.name;
        EXPECT_EQ(editor.box.right, c.right) << c.name;
        // The layout is final: wrapping again in the same box changes nothing.
        editor.ReflowAll();
        EXPECT_EQ(Layout(editor), c.layout) << c.name;
        EXPECT_EQ(editor.box.right, c.right) << c.name;
    }
}

TEST(TextLayout, ABoxNarrowerThanItsInsetsLeavesLinesAlone) {
    FixedHost host;
    CTextEditor editor(&host);
    Fill(editor, 50, {u"abc def"});  // available width below 0
    EXPECT_EQ(Layout(editor), "abc def");
    int added = 0, depth = 0;
    EXPECT_EQ(editor.lines[0]->Reflow(added, depth), 0);  // stable, so callers stop
    EXPECT_EQ(editor.lines[0]->ReflowParagraph(), 0);
}

TEST(TextLayout, HitTestsAndCaretRectangles) {
    FixedHost host;
    CTextEditor editor(&host);
    Fill(editor, 579, {u"abcde", u"xy"});
    // Rows are 300 high, counted from 0 (the drawing's 40-twip offset is not
    // applied to hit tests).
    struct Case {
        int x, y;
        TextPos expected;
    } cases[] = {
        {40, -5, {0, 0}},
        {0, 10, {0, 0}},        // left of the start
        {190, 10, {1, 0}},      // right half of the second character
        {140, 10, {1, 0}},
        {1000, 10, {5, 0}},     // past the end
        {60, 310, {0, 1}},
        {60, 610, {0, 1}},      // below the last line
    };
    for (const Case& c : cases) {
        const TextPos p = editor.HitTest(c.x, c.y);
        EXPECT_EQ(p, c.expected) << c.x << "," << c.y;
    }
    EXPECT_EQ(editor.GetCaretRect(1, 0), (CElementRect{140, 40, 240, 340}));
    EXPECT_EQ(editor.GetCaretRect(5, 0), (CElementRect{540, 40, 540, 340}));
    EXPECT_EQ(editor.GetCaretRect(9, 7), (CElementRect{240, 340, 240, 640}));  // limited to the text
}

TEST(TextLayout, LineEndColumnOfSoftWrappedLines) {
    FixedHost host;
    CTextEditor editor(&host);
    Fill(editor, 579, {u"abcdefgh", u"aaa bbb"});
    ASSERT_EQ(Layout(editor), "abcde/fgh|aaa /bbb");
    editor.MoveCaret(0, 0, 1);
    EXPECT_EQ(editor.GetLineEndColumn(), 4);  // the next line starts with a letter
    editor.MoveCaret(0, 1, 1);
    EXPECT_EQ(editor.GetLineEndColumn(), 3);  // the next line starts a paragraph
    editor.MoveCaret(0, 2, 1);
    EXPECT_EQ(editor.GetLineEndColumn(), 3);
}

TEST(TextLayout, KerningAppliesWithinOneFontOnly) {
    FixedHost host;
    CTextEditor editor(&host);
    Fill(editor, 5079, {u"AVAV"});
    EXPECT_EQ(editor.lines[0]->runs[0]->advances, (std::vector<int>{80, 100, 80, 100}));
    // A bold V no longer kerns with the A before it.
    editor.SetSelection(1, 0, 2, 0);
    editor.SetBold(1);
    ASSERT_EQ(editor.lines[0]->runs.size(), 3u);
    EXPECT_EQ(editor.lines[0]->runs[0]->advances, (std::vector<int>{100}));
    EXPECT_EQ(editor.lines[0]->GetTotalWidth(), 380);
}

TEST(TextLayout, ContrastColour) {
    EXPECT_EQ(ContrastColour(0xFEFEFE, 0xFFFFFF), 0x959595u);
    EXPECT_EQ(ContrastColour(0xFBFBFB, 0xFFFFFF), 0xFBFBFBu);
}

}  // namespace
