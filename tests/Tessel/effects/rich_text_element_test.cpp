/*
 * Exercises a rich text element put together by hand, without an editor: its defaults, the lines
 * that own runs, and the Clone that rebuilds this tree. Clone is checked for what it carries over
 * (name, box, paragraph settings, text and formats) and for what it resets (auto size, font names
 * and measured widths).
 */
#include "Tessel/effects/rich_text_element.h"

#include <gtest/gtest.h>

namespace {

TEST(RichTextElement, NewElementIsAnEmptyStaticTextWithAutoSize) {
    CRichTextElement text;
    EXPECT_EQ(text.typeCode, ElementType::kText);
    EXPECT_EQ(text.textKind, 1);
    EXPECT_EQ(text.autoSize, 1);
    EXPECT_TRUE(text.lines.empty());
}

TEST(RichTextElement, ContinuationLinesKeepNoIndent) {
    CTextParagraph first(nullptr, 1, 0, 0, 0, 0, 500);
    // Same indent argument as above, but a second argument of 0 marks a line that continues a
    // paragraph, so the 500 is dropped and indent is stored as 0.
    CTextParagraph next(nullptr, 0, 0, 0, 0, 0, 500);
    EXPECT_EQ(first.indent, 500);
    EXPECT_EQ(next.indent, 0);
}

TEST(RichTextElement, FormatsDifferingOnlyInTheTargetAreNotEqual) {
    const CTextFormat a("Arial", 240, 0xFF, 1, 0, 0, 0, "http://a/", "_self");
    CTextFormat b = a;
    EXPECT_EQ(a, b);
    b.SetTarget("_blank");
    EXPECT_FALSE(a == b);
}

TEST(RichTextElement, CloneCopiesTextAndFormatsButStartsFresh) {
    CRichTextElement text;
    text.name = "t";
    text.box = CElementRect{1, 2, 3, 4};
    // Not the default, so the 1 expected of the clone shows that this setting is reset and not
    // copied.
    text.autoSize = 0;
    text.fontNames["Sans"] = "DejaVu Sans";
    auto line = std::make_unique<CTextParagraph>(nullptr, 1, 2, 10, 20, 30, 40);
    line->AppendRun(std::make_unique<CTextRun>(CTextFormat("Arial", 240, 0x10203, 0, 1, 5, 1, "", ""), u"ab"));
    // Stands in for a measured width; if Clone copied measurements, 999 would turn up in the copy.
    line->runs[0]->width = 999;
    text.lines.push_back(std::move(line));

    auto clone = text.Clone();
    auto* copy = dynamic_cast<CRichTextElement*>(clone.get());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->name, "t");
    EXPECT_EQ(copy->box, text.box);
    EXPECT_EQ(copy->autoSize, 1);
    EXPECT_TRUE(copy->fontNames.empty());
    ASSERT_EQ(copy->lines.size(), 1u);
    const CTextParagraph& back = *copy->lines[0];
    EXPECT_NE(&back, text.lines[0].get());
    EXPECT_EQ(back.alignment, 2);
    EXPECT_EQ(back.indent, 40);
    EXPECT_EQ(back.GetText(), u"ab");
    EXPECT_EQ(back.runs[0]->GetFormat(), text.lines[0]->runs[0]->GetFormat());
    EXPECT_EQ(back.runs[0]->width, 0);  // measurements are the next editor's
    // The back pointer must name the cloned paragraph; one that still named the source line would
    // dangle once the source is gone.
    EXPECT_EQ(back.runs[0]->line, &back);

    copy->DestroyContent();
    EXPECT_TRUE(copy->lines.empty());
}

TEST(RichTextElement, FontNamesMapWithoutRegardToCase) {
    CRichTextElement text;
    text.fontNames["Sans"] = "DejaVu Sans";
    EXPECT_EQ(text.MapFontName("SANS"), "DejaVu Sans");
    // A face without an entry maps to itself.
    EXPECT_EQ(text.MapFontName("Serif"), "Serif");
}

}  // namespace
