/*
 * Checks the one-line sample text: CalcTextBoxSize must agree with a size worked out directly from
 * the font layer, and MakeSampleText must give an element with that box, one run and finished
 * glyph records. The fixture puts its own library into the shared serialize context, because the
 * layout takes its fonts from there. An element made here goes back through Free, which releases
 * its outline first.
 */
#include "Tessel/effects/sample_text.h"

#include <gtest/gtest.h>

#include "Tessel/core/fonts/font_face.h"
#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/editor/text/rich_text.h"
#include "Tessel/model/elements/font_element.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/serialize_context.h"

namespace {

// The context library receives the fonts the sample texts use.
class SampleTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        CSerializeContext* context = CSerializeContext::Instance();
        // The context is one shared instance, so the library found there is kept and put back in
        // TearDown; otherwise the context would go on pointing at library_ after the fixture is
        // destroyed.
        previous_ = context->currentLibrary;
        context->currentLibrary = &library_;
    }
    void TearDown() override { CSerializeContext::Instance()->currentLibrary = previous_; }

    static std::unique_ptr<CRichTextElement> Make(const std::u16string& text, const CTextFormat& format) {
        auto element = MakeSampleText(text, format);
        return element;
    }
    static void Free(std::unique_ptr<CRichTextElement>& element) {
        // The outline has to be freed while the element still exists, so this comes before the
        // reset. An empty pointer is accepted.
        if (element) FreeElementOutline(element.get());
        element.reset();
    }

    CLibrary library_;
    CLibrary* previous_ = nullptr;
};

// The expected size from the font layer directly.
TextBoxSize Expected(const std::u16string& text, const CTextFormat& format) {
    auto face = CFontFace::Open(format.face, format.bold != 0, format.italic != 0, kFontDesignHeight);
    long long cx = 0;
    for (char16_t c : text) cx += face->GetCharAdvanceWidth(c);
    const long long cy = face->Metrics().height;
    // Size times extent over 1020 is cut to a whole number before spacing and margin are added. An
    // advance sum of 2040 at size 480 gives 960, and with the margin of 160 a width of 1120.
    // Spacing counts once per character, the last one included: six letters at 40 add 240, three
    // at -20 take away 60.
    return {int(double(format.size) * double(cx) / 1020.0) + format.letterSpacing * int(text.size()) + 160,
            int(double(format.size) * double(cy) / 1020.0) + 80};
}

TEST_F(SampleTextTest, BoxSizeFollowsTheFontExtentSpacingAndMargins) {
    struct Case {
        std::u16string text;
        CTextFormat format;
    };
    const Case cases[] = {
        {u"", CTextFormat("Arial", 480, 0, 0, 0, 0, 0, "", "")},
        {u"Tessel", CTextFormat("Arial", 480, 0, 0, 0, 0, 0, "", "")},
        {u"Tessel", CTextFormat("Arial", 480, 0, 1, 0, 0, 0, "", "")},
        {u"Tessel", CTextFormat("Arial", 960, 0, 0, 1, 40, 0, "", "")},
        {u"WWW", CTextFormat("Times New Roman", 240, 0, 0, 0, -20, 0, "", "")},
    };
    for (const Case& c : cases) {
        const TextBoxSize size = CalcTextBoxSize(c.text, c.format);
        const TextBoxSize expected = Expected(c.text, c.format);
        EXPECT_EQ(size.width, expected.width);
        EXPECT_EQ(size.height, expected.height);
    }
    // Nothing to measure: the margins alone.
    EXPECT_EQ(CalcTextBoxSize(u"", CTextFormat("Arial", 480, 0, 0, 0, 0, 0, "", "")).width, 160);
    // Bold text is wider than regular; twice the size nearly doubles it.
    const CTextFormat regular("Arial", 480, 0, 0, 0, 0, 0, "", "");
    const CTextFormat bold("Arial", 480, 0, 1, 0, 0, 0, "", "");
    const CTextFormat large("Arial", 960, 0, 0, 0, 0, 0, "", "");
    EXPECT_GT(CalcTextBoxSize(u"Tessel", bold).width, CalcTextBoxSize(u"Tessel", regular).width);
    // The margin is taken off first because it does not grow with the font size. The rest is cut
    // to a whole number in both sizes, so doubling the smaller one can fall one unit short, which
    // the tolerance of 2 covers.
    EXPECT_NEAR(CalcTextBoxSize(u"Tessel", large).width - 160, 2 * (CalcTextBoxSize(u"Tessel", regular).width - 160), 2);
}

TEST_F(SampleTextTest, SampleTextIsOneLaidOutLineInItsBox) {
    const CTextFormat format("Arial", 480, 0x0000FF, 0, 0, 0, 0, "", "");
    auto text = Make(u"Hello", format);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->typeCode, ElementType::kText);
    EXPECT_EQ(text->textKind, 1);
    EXPECT_EQ(text->autoSize, 0);
    const TextBoxSize size = CalcTextBoxSize(u"Hello", format);
    EXPECT_EQ(text->box, (CElementRect{0, 0, size.width, size.height}));
    ASSERT_EQ(text->lines.size(), 1u);
    ASSERT_EQ(text->lines[0]->runs.size(), 1u);
    EXPECT_EQ(text->lines[0]->runs[0]->text, u"Hello");
    EXPECT_TRUE(static_cast<const CTextFormat&>(*text->lines[0]->runs[0]) == format);
    // Laid out: one glyph record per character, left to right on one
    // baseline, in the context library's font.
    ASSERT_EQ(text->chars.size(), 5u);
    // Below zero, so that a first glyph at x = 0 still passes the strictly increasing check.
    int lastX = -1;
    const int y = text->chars.front()->y;
    for (const auto& c : text->chars) {
        EXPECT_GT(c->x, lastX);
        lastX = c->x;
        EXPECT_EQ(c->y, y);
        ASSERT_TRUE(c->font);
        // Looking the face up by name must give the very object the glyph points to, so the layout
        // shares one library font and makes no private copy.
        EXPECT_EQ(library_.FindFont("Arial", false, false), c->font);
    }
    // The outline and the bounds are built, inside the box.
    EXPECT_NE(text->displayObject, nullptr);
    EXPECT_LT(text->bounds.left, text->bounds.right);
    EXPECT_LT(text->bounds.top, text->bounds.bottom);
    EXPECT_LE(text->bounds.right, size.width);
    Free(text);
}

TEST_F(SampleTextTest, LongTextStaysOnOneLine) {
    const CTextFormat format("Arial", 200, 0, 0, 0, 10, 0, "", "");
    // The letter spacing alone adds 200 * 10 = 2000 to the width, and there is no space to break
    // at; the box has to grow with the text instead of wrapping it.
    const std::u16string line(200, u'x');
    auto text = Make(line, format);
    ASSERT_TRUE(text);
    ASSERT_EQ(text->lines.size(), 1u);
    EXPECT_EQ(text->chars.size(), 200u);
    Free(text);
}

}  // namespace
