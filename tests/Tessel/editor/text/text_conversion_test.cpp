// Lines to glyph records and edit-text records and back, the HTML subset,
// and the measuring host over the real fonts.

#include <gtest/gtest.h>

#include "Tessel/core/values/html_text.h"
#include "Tessel/editor/text/fixed_host.h"
#include "Tessel/model/elements/font_element.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/serialize_context.h"

namespace {

using text_test::FixedHost;
using text_test::Plain;

// Installs a library of the test's own as the context library.
class TextConversion : public testing::Test {
protected:
    // The context is shared by the whole process and the library is a member of this fixture, so
    // the earlier pointer is kept and put back in TearDown. Otherwise the context would point at a
    // destroyed library after the test.
    void SetUp() override {
        CSerializeContext* context = CSerializeContext::Instance();
        m_previous = context->currentLibrary;
        context->currentLibrary = &library;
    }
    void TearDown() override { CSerializeContext::Instance()->currentLibrary = m_previous; }

    // Builds a line with zero margins, leading and indent, so the positions the tests expect come
    // from the box, the host's metrics and the alignment alone.
    static std::unique_ptr<CTextParagraph> Line(int starts, std::vector<std::pair<CTextFormat, std::u16string>> runs,
                                                int alignment = 0) {
        auto line = std::make_unique<CTextParagraph>(nullptr, starts, alignment, 0, 0, 0, 0);
        for (auto& [format, text] : runs) line->AppendRun(std::make_unique<CTextRun>(format, text));
        return line;
    }

    CLibrary library;

private:
    CLibrary* m_previous = nullptr;
};

TEST_F(TextConversion, LinesBecomeGlyphRecordsAndComeBack) {
    CRichTextElement text;
    text.box = CElementRect{1000, 2000, 9000, 5000};
    CTextFormat bold = Plain();
    bold.bold = 1;
    // Red is in the low byte: 0x00030201 is red 1, green 2, blue 3. The glyph record adds an
    // opaque alpha, which is why the colour reads back below as 0xFF030201.
    bold.color = 0x00030201;
    CTextFormat super = Plain(400);
    super.baselineShift = 1;
    text.lines.push_back(Line(1, {{Plain(), u"a\tb"}, {bold, u"c"}}));
    text.lines.push_back(Line(1, {{super, u"x"}}));
    FixedHost host;
    LayOutAndBuildGlyphRuns(text, host);
    std::vector<CTextChar*> chars;
    for (const auto& c : text.chars) chars.push_back(c.get());
    ASSERT_EQ(chars.size(), 4u);  // no record for the tab
    EXPECT_EQ(chars[0]->code, u'a');
    // The text starts 40 twips inside the box, so x is 1000 + 40. The y of a record is the
    // baseline: 2000 + 40 plus the ascent of 240.
    EXPECT_EQ(chars[0]->x, 1040);
    EXPECT_EQ(chars[0]->y, 2040 + 240);
    EXPECT_EQ(chars[1]->code, u'b');
    EXPECT_EQ(chars[1]->x, 1040 + 100 + 400);  // after the tab's advance
    EXPECT_EQ(chars[2]->font->bold, true);
    EXPECT_EQ(chars[2]->color, CRGBA(1, 2, 3, 255));
    EXPECT_EQ(chars[2]->height, 200);
    // Superscript of size 400: half size, raised by half the size.
    EXPECT_EQ(chars[3]->height, 200);
    // The first line is 300 high and the ascent for size 400 is 480, which puts the baseline at
    // 2820. Raising it by 200 gives 2620.
    EXPECT_EQ(chars[3]->y, 2040 + 300 + 480 - 200);
    EXPECT_EQ(chars[0]->font->GetFontName(), "Fixed");

    // Back: one line per baseline, runs merged by format.
    CRichTextElement back;
    // The qualified call copies the base class part, so the target has glyph records and no lines.
    // EnsureParagraphs then has to rebuild the lines from the records, and the tab, which has no
    // record, is lost: "a\tb" comes back as "ab".
    text.CTextElement::CopyTo(&back);  // the glyph records only
    back.EnsureParagraphs();
    ASSERT_EQ(back.lines.size(), 2u);
    ASSERT_EQ(back.lines[0]->runs.size(), 2u);
    EXPECT_EQ(back.lines[0]->runs[0]->text, u"ab");
    EXPECT_EQ(back.lines[0]->runs[1]->text, u"c");
    EXPECT_EQ(back.lines[0]->runs[1]->bold, 1);
    EXPECT_EQ(back.lines[0]->runs[1]->color, 0xFF030201u);
    EXPECT_EQ(back.lines[1]->GetText(), u"x");
}

TEST_F(TextConversion, GlyphRecordsOnThreeBaselinesGiveThreeLines) {
    CRichTextElement text;
    CFontElement* font = library.FindOrCreateFont("Arial", false, true);
    // The first two glyphs share baseline 100 and end up on one line; 400 and 700 each begin
    // another.
    for (int y : {100, 100, 400, 700}) text.AddRun(u'q', font, CRGBA(), 0, y, 240, 0);
    text.BuildLinesFromGlyphRuns();
    // Calling BuildLinesFromGlyphRuns directly leaves the merging to the caller, whereas
    // EnsureParagraphs hands back runs that are already merged, as the test above shows.
    for (auto& line : text.lines) line->MergeRuns();
    ASSERT_EQ(text.lines.size(), 3u);
    EXPECT_EQ(text.lines[0]->GetText(), u"qq");
    EXPECT_EQ(text.lines[1]->runs[0]->italic, 1);
    // With neither lines nor glyph records to start from, EnsureParagraphs still gives one line
    // with one run of size 12, so later code has a place for the caret and a format to type in.
    CRichTextElement empty;
    empty.EnsureParagraphs();
    ASSERT_EQ(empty.lines.size(), 1u);
    EXPECT_EQ(empty.lines[0]->runs.size(), 1u);
    EXPECT_EQ(empty.lines[0]->runs[0]->size, 12);
}

TEST_F(TextConversion, EditTextsKeepParagraphsAlignmentAndFont) {
    CRichTextElement text;
    // Kind 2 is stored as an edit-text record, with one string and one format, and not as glyph
    // records.
    text.textKind = 2;
    text.box = CElementRect{0, 0, 5079, 3000};
    text.lines.push_back(Line(1, {{Plain(), u"ab"}}, 1));
    text.lines.push_back(Line(1, {{Plain(), u"cd"}}, 1));
    FixedHost host;
    LayOutAndBuildGlyphRuns(text, host);
    const CEditTextRecord& record = text.editText;
    // Paragraphs are separated by a carriage return, with none after the last one.
    EXPECT_EQ(record.initialText, u"ab\rcd");
    EXPECT_EQ(record.align, 2);  // centre in the record's codes
    EXPECT_EQ(record.height, 200);
    EXPECT_TRUE(record.HasFont() && record.HasText() && record.HasLayout() && record.HasTextColor());
    EXPECT_FALSE(record.IsHtml());
    ASSERT_TRUE(record.font);
    EXPECT_EQ(record.font->GetFontName(), "Fixed");

    // And back: a record aligned 1 (right) gives right-aligned lines.
    CRichTextElement back;
    back.textKind = 2;
    back.editText = record;
    // The codes of lines and records are crossed: a line uses 1 for centre and 2 for right, the
    // record 2 for centre and 1 for right. Copying the number straight over would swap the two
    // alignments.
    back.editText.align = 1;
    // Only the carriage return splits paragraphs; the line feed stays inside "cd\ne". The return
    // at the very end opens one more paragraph, which is empty.
    back.editText.initialText = u"ab\rcd\ne\r";
    back.EnsureParagraphs();
    ASSERT_EQ(back.lines.size(), 3u);
    EXPECT_EQ(back.lines[0]->alignment, 2);
    EXPECT_EQ(back.lines[1]->GetText(), u"cd\ne");
    EXPECT_EQ(back.lines[2]->GetText(), u"");
    EXPECT_EQ(back.lines[0]->runs[0]->face, "Fixed");
}

// Sizes are written in points, 240 twips becoming 12, and colours with red first, so 0x0000FF
// becomes #FF0000. The second of two blanks is written as an entity, since HTML would fold them
// into one. The nested FONT tag names just the colour, the one attribute that differs from the
// enclosing tag. In attribute values the double quote and the ampersand are escaped, the
// apostrophe is not.
TEST_F(TextConversion, HtmlWriterOutput) {
    CRichTextElement text;
    text.textKind = 2;
    const CTextFormat black("Arial", 240, 0, 0, 0, 0, 0, "", "");
    CTextFormat red = black;
    red.color = 0x0000FF;
    red.bold = 1;
    text.lines.push_back(Line(1, {{black, u"a  b"}, {red, u" <&>"}}));
    // A continuation line gets a new FONT tag but no new P, so the wrap is not stored as a
    // paragraph break.
    text.lines.push_back(Line(0, {{black, u"c"}}));
    CTextFormat link = black;
    link.url = "http://x/?a=\"1\"&b='2'";
    link.target = "_blank";
    text.lines.push_back(Line(1, {{link, u"L"}}, 2));
    WriteHtmlText(text);
    EXPECT_EQ(text.editText.initialText,
              u"<P ALIGN=\"LEFT\"><FONT COLOR=\"#000000\" FACE=\"Arial\" SIZE=\"12\">a &nbsp;b"
              u"<FONT COLOR=\"#FF0000\"><B> &lt;&amp;&gt;</B></FONT></FONT>"
              u"<FONT COLOR=\"#000000\" FACE=\"Arial\" SIZE=\"12\">c</FONT></P>"
              u"<P ALIGN=\"RIGHT\"><FONT COLOR=\"#000000\" FACE=\"Arial\" SIZE=\"12\">"
              u"<A HREF=\"http://x/?a=&quot;1&quot;&amp;b='2'\" TARGET=\"_blank\">L</A></FONT></P>");

    // It reads back to the same paragraphs, runs and formats.
    CRichTextElement back;
    back.textKind = 2;
    // With this flag EnsureParagraphs parses the string as markup; without it the tags would be
    // taken as plain text.
    back.editText.SetHtml(true);
    back.editText.initialText = text.editText.initialText;
    back.EnsureParagraphs();
    ASSERT_EQ(back.lines.size(), 2u);
    // The continuation line has joined its paragraph. "c" has the same format as "a  b" but stays
    // a run of its own, because the red run lies between them.
    ASSERT_EQ(back.lines[0]->runs.size(), 3u);
    EXPECT_EQ(back.lines[0]->runs[0]->text, u"a  b");
    EXPECT_EQ(back.lines[0]->runs[1]->text, u" <&>");
    EXPECT_EQ(back.lines[0]->runs[2]->text, u"c");
    EXPECT_EQ(back.lines[0]->runs[1]->bold, 1);
    EXPECT_EQ(back.lines[0]->runs[1]->color, 0x0000FFu);
    EXPECT_EQ(back.lines[1]->alignment, 2);
    const CTextRun& linked = *back.lines[1]->runs.back();
    EXPECT_EQ(linked.url, link.url);
    EXPECT_EQ(linked.target, "_blank");
    EXPECT_EQ(linked.size, 240);
}

// Tag and attribute names match in any case, but the alignment value does not: 'CENTER' gives 1
// and "center" gives 0. An unquoted size is ignored and leaves 240, while "30px" is read as 30
// points, or 600 twips. A colour name gives 0. Of the entities in the text case only the ampersand
// is decoded, and its result is not decoded again. A line feed between two paragraphs is added to
// the first, and a tag that never closes is dropped.
TEST_F(TextConversion, HtmlParserCases) {
    struct Case {
        std::u16string html;
        std::vector<std::u16string> lines;  // runs joined by '/'
        std::u16string check;               // "align", "size", "color" or ""
        std::uint32_t value;
    } cases[] = {
        {u"<p align='CENTER'>x", {u"/x"}, u"align", 1},
        {u"<P ALIGN=\"center\">x", {u"/x"}, u"align", 0},
        {u"<FONT SIZE=30>x", {u"x"}, u"size", 240},
        {u"<FONT SIZE=\"30px\">x", {u"x"}, u"size", 600},
        {u"<FONT COLOR=\"red\">x", {u"x"}, u"color", 0},
        {u"<FONT COLOR=\"#ff8000\">x", {u"x"}, u"color", 0x0080FF},
        {u"a&quot;&#65;&amp;lt;b", {u"a&quot;&#65;&lt;b"}, u"", 0},
        {u"<P>a</P>\n<P>b</P>", {u"a\n", u"b"}, u"", 0},
        {u"", {u""}, u"", 0},
        {u"a<FONT", {u"a"}, u"", 0},
        // A stray end tag keeps the first font and link.
        {u"</FONT></A>x", {u"x"}, u"size", 240},
        // A quote of the other kind does not end a value.
        {u"<A HREF=\"it's\">x", {u"x"}, u"url", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.html.begin(), c.html.end()));
        CRichTextElement text;
        text.textKind = 2;
        text.editText.SetHtml(true);
        text.editText.initialText = c.html;
        text.EnsureParagraphs();
        std::vector<std::u16string> lines;
        for (const auto& line : text.lines) {
            std::u16string joined;
            for (std::size_t i = 0; i < line->runs.size(); ++i) joined += (i ? u"/" : u"") + line->runs[i]->text;
            lines.push_back(joined);
        }
        // Empty runs fall away in merging; the marker shows where a tag started a line.
        if (c.lines.size() == lines.size()) {
            for (std::size_t i = 0; i < lines.size(); ++i) {
                std::u16string expected = c.lines[i];
                if (!expected.empty() && expected[0] == u'/') expected.erase(0, 1);
                EXPECT_EQ(lines[i], expected);
            }
        } else {
            ADD_FAILURE() << lines.size() << " lines";
        }
        // The last run of the last line holds the text after the tag under test, so the tag's
        // effect shows there.
        const CTextRun& run = *text.lines.back()->runs.back();
        if (c.check == u"align") EXPECT_EQ(std::uint32_t(text.lines.back()->alignment), c.value);
        if (c.check == u"size") EXPECT_EQ(std::uint32_t(run.size), c.value);
        if (c.check == u"color") EXPECT_EQ(run.color, c.value);
        if (c.check == u"url") EXPECT_EQ(run.url, "it's");
    }
}

TEST_F(TextConversion, RealFontsWrapWhereTheirAdvancesSay) {
    CMeasuringTextHost host;
    CTextEditor editor(&host);
    const CTextFormat times("Times New Roman", 480, 0, 0, 0, 0, 0, "", "");
    // The third argument is the character that follows, used for kerning; 0 means there is none.
    const int space = host.GetCharAdvance(editor, u' ', 0, times);
    const int word = [&] {
        int w = 0;
        for (char16_t c : std::u16string(u"Lorem")) w += host.GetCharAdvance(editor, c, 0, times);
        return w;
    }();
    ASSERT_GT(word, 0);
    int height = 0, ascent = 0;
    host.GetFontMetrics(editor, CTextRun(times, u""), height, ascent);
    EXPECT_GT(height, ascent);
    EXPECT_GT(ascent, 240);
    // Room for two words and a blank, not three.
    const int room = 2 * word + space + word / 2;
    LineVector source;
    source.push_back(Line(1, {{times, u"Lorem Lorem Lorem"}}));
    // The box is wider than the room because the text is set in from the box's edges.
    editor.LoadLines(source, CElementRect{0, 0, room + 79, 5000});
    ASSERT_EQ(editor.lines.size(), 2u);
    // The blank at the break stays at the end of the upper line, so the next line starts with the
    // word and no character is lost.
    EXPECT_EQ(editor.lines[0]->GetText(), u"Lorem Lorem ");
    EXPECT_EQ(editor.lines[1]->GetText(), u"Lorem");
    // Kerning pairs of the face move the advance of 'A' before 'V'.
    const int kerned = host.GetCharAdvance(editor, u'A', u'V', times);
    // Less than or equal, because a face without a kerning pair for these letters gives the same
    // advance.
    EXPECT_LE(kerned, host.GetCharAdvance(editor, u'A', 0, times));
    // Tabs are tab-width blanks, super- and subscript half size.
    EXPECT_EQ(host.GetCharAdvance(editor, u'\t', 0, times), 4 * space);
    CTextFormat sub = times;
    sub.baselineShift = 2;
    EXPECT_EQ(host.GetCharAdvance(editor, u'L', 0, sub), host.GetCharAdvance(editor, u'L', 0, times) / 2);
}

}  // namespace
