/*
 * Checks how a text element stores its characters and settings, through save and load, two SWF
 * text tags, CSM settings and cloning. The round trips write an element into a CByteWriter, read
 * the bytes into a second element and require the reader to end with nothing left, so Save and
 * Load must agree byte for byte. The tag tests lay out the body by hand, pass it in with
 * SetRawData, set sourceTagCode and only then call ReadSwf. Fonts live in the fixture's library,
 * and runs refer to them by pointer, so a font must be in place before a tag that names its id is
 * read.
 */
#include "Tessel/model/elements/text_element.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Tessel/model/elements/elements_test_util.h"
#include "Tessel/model/elements/font_element.h"
#include "media_test_util.h"

using namespace elements_test;

namespace {

class TextElementTest : public ElementsTest {};

// Takes ints so that values such as 0xFF need no cast in the lists below; each keeps only its low
// 8 bits. It coexists as an overload with the Bytes that takes a writer.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<std::uint8_t> out;
    for (int v : values) out.push_back(std::uint8_t(v));
    return out;
}

}  // namespace

TEST_F(TextElementTest, EmbedRows) {
    CEmbedCharSet set;
    // Row numbers select groups of characters and extraChars adds single ones. The result is a
    // set, so a character reached by both ways would count once towards the 38.
    set.ranges = {0, 2};
    set.extraChars = {0x21};
    std::set<std::uint16_t> codes;
    set.CollectChars(codes);
    EXPECT_EQ(codes.size(), 38u);
    EXPECT_TRUE(codes.count('Z') && codes.count('.') && codes.count('7') && codes.count('!'));

    CEmbedCharSet latin;
    latin.ranges = {16};
    std::set<std::uint16_t> more;
    latin.CollectChars(more);
    EXPECT_TRUE(more.count(0xE9));
    EXPECT_TRUE(more.count(0x20AC));  // the general punctuation and currency rows come along
    CEmbedCharSet none;
    // Neither number adds characters here, and a number such as 99 must be passed over without an
    // error.
    none.ranges = {5, 99};
    std::set<std::uint16_t> empty;
    none.CollectChars(empty);
    EXPECT_TRUE(empty.empty());
}

TEST_F(TextElementTest, SaveLoadStaticAndEditTexts) {
    CTextElement text;
    CFontElement* font = library.FindOrCreateFont("DejaVu Sans", true, false);
    text.AddRun(u'H', font, CRGBA(10, 20, 30), 100, 200, 240, 0);
    text.AddRun(0x0442, font, CRGBA(1, 2, 3, 4), 300, 200, 240, 5);
    text.noGlyphEmbedding = true;
    // Entered as 3, 1 but expected back as 1, 3, because ranges is an ordered set. The extra
    // characters are a vector and must keep their order.
    text.embedChars->ranges = {3, 1};
    text.embedChars->extraChars = {0x41, 0x20AC};
    CByteWriter writer;
    text.Save(writer);
    auto bytes = Bytes(writer);
    auto reader = Reader(bytes);
    CTextElement loaded;
    loaded.Load(reader);
    EXPECT_EQ(reader.GetRemaining(), 0u);
    ASSERT_EQ(loaded.chars.size(), 2u);
    const CTextChar& second = *loaded.chars.back();
    EXPECT_EQ(second.code, 0x0442);
    EXPECT_EQ(second.font, font);
    EXPECT_EQ(second.color, CRGBA(1, 2, 3, 4));
    EXPECT_EQ(second.x, 300);
    EXPECT_EQ(second.spareB, 5);
    EXPECT_TRUE(loaded.noGlyphEmbedding);
    EXPECT_EQ(loaded.embedChars->ranges, (std::set<std::uint16_t>{1, 3}));
    EXPECT_EQ(loaded.embedChars->extraChars, (std::vector<std::uint16_t>{0x41, 0x20AC}));

    // An edit text with flags 0 has no font reference, height 0 and no layout.
    CTextElement edit;
    edit.textKind = 2;
    edit.editText.flags = 0;
    edit.editText.variableName = u"score";
    edit.editText.initialText = u"0 \u00e9";
    CByteWriter editWriter;
    edit.Save(editWriter);
    auto editBytes = Bytes(editWriter);
    auto editReader = Reader(editBytes);
    CTextElement editLoaded;
    // A font is set beforehand so that the null check below proves Load clears it; a fresh element
    // could pass without Load touching the field.
    editLoaded.editText.font = font;
    editLoaded.Load(editReader);
    EXPECT_EQ(editReader.GetRemaining(), 0u);
    EXPECT_EQ(editLoaded.textKind, 2);
    EXPECT_EQ(editLoaded.editText.font, nullptr);
    EXPECT_EQ(editLoaded.editText.height, 0);
    EXPECT_EQ(editLoaded.editText.variableName, u"score");
    EXPECT_EQ(editLoaded.editText.initialText, u"0 \u00e9");

    // A count larger than what remains is refused.
    bytes.resize(bytes.size() - 20);
    // The earlier reader has already run to its end, so the shortened bytes need a new one. Load
    // has to report the lack of data by throwing, not by returning a partial text.
    auto shortReader = Reader(bytes);
    CTextElement broken;
    EXPECT_THROW(broken.Load(shortReader), CByteReadError);
}

TEST_F(TextElementTest, Version161EndsAfterTheCharacters) {
    CTextElement text;
    text.AddRun(u'a', nullptr, CRGBA(), 0, 0, 200, 0);
    CByteWriter writer;
    text.CElement::Save(writer);
    // The old element base and the short text record.
    CByteWriter old;
    media_test::WriteOldElementBase(old);
    // After the base come the int 1, the count 1 and one character, and then the data ends. Load
    // must therefore leave the embedding fields at their defaults instead of reading on.
    old.WriteInt(1);
    old.WriteUInt32(1);
    text.chars.front()->Save(old);
    auto bytes = Bytes(old);
    // The version has to be set before Load runs, since it decides which fields are expected.
    SetVersion(1, 61);
    auto reader = Reader(bytes);
    CTextElement loaded;
    loaded.Load(reader);
    EXPECT_EQ(reader.GetRemaining(), 0u);
    EXPECT_FALSE(loaded.noGlyphEmbedding);
    EXPECT_TRUE(loaded.embedChars->ranges.empty());
    EXPECT_TRUE(loaded.embedChars->extraChars.empty());
    ASSERT_EQ(loaded.chars.size(), 1u);
    EXPECT_EQ(loaded.chars.front()->code, 'a');
    // The run was added with a null font, yet the loaded character must have one, so later code
    // can follow the pointer.
    EXPECT_EQ(loaded.chars.front()->font->GetFontName(), "Arial");
}

TEST_F(TextElementTest, ReadsDefineText) {
    CFontElement* font = library.FindOrCreateFont("DejaVu Sans", false, false);
    // The tag refers to its font by this id: the bytes 5, 0 in the body are 5 in little-endian
    // order.
    font->characterId = 5;
    // Asking for the shapes fixes the glyph order, H at index 0 and i at index 1. The tag stores
    // indices, not character codes, so swapping these calls would change the text read.
    font->GetGlyphShape(u'H', false);
    font->GetGlyphShape(u'i', false);
    // id, empty RECT and MATRIX, 8 glyph and advance bits, a record with font,
    // colour and x offset, two glyphs (index 0, index 7 beyond the font), end.
    auto body = Bytes({1, 0, 0x00, 0x00, 8, 8, 0x8D, 5, 0, 0xFF, 0, 0, 0x64, 0, 0xF0, 0, 2, 0, 100, 7, 0xCE, 0});
    CTextElement text;
    text.SetRawData(body.data(), std::int32_t(body.size()));
    text.sourceTagCode = 11;
    text.ReadSwf(true);
    EXPECT_EQ(text.textKind, 1);
    ASSERT_EQ(text.chars.size(), 2u);
    const CTextChar& first = *text.chars.front();
    EXPECT_EQ(first.code, 'H');
    EXPECT_EQ(first.font, font);
    EXPECT_EQ(first.x, 100);
    EXPECT_EQ(first.height, 240);
    EXPECT_EQ(first.color, CRGBA(0xFF, 0, 0));
    const CTextChar& second = *text.chars.back();
    EXPECT_EQ(second.code, 7);  // beyond the glyph order: the index itself
    // The first glyph sits at 100 and advances by 100, which puts the second at 200. Its own
    // advance of -50 then leaves currentX at 150.
    EXPECT_EQ(second.x, 200);
    EXPECT_EQ(text.currentX, 200 - 50);

    // Cut anywhere, reading stops without touching memory past the data.
    for (std::size_t cut = 0; cut < body.size(); ++cut) {
        CTextElement damaged;
        damaged.SetRawData(body.data(), std::int32_t(cut));
        // Tag 33 carries colours with an alpha byte, so the same bytes are also parsed one
        // position off after the colour. The cuts start at length 0, which covers an empty body.
        damaged.sourceTagCode = 33;
        damaged.ReadSwf(false);
        EXPECT_LE(damaged.chars.size(), 255u);
    }
}

TEST_F(TextElementTest, ReadsDefineEditText) {
    CFontElement* font = library.FindOrCreateFont("DejaVu Sans", false, false);
    font->characterId = 9;
    // The tag body lists no characters to embed, so the a and b expected in extraChars can only
    // come from these codes.
    font->swfCodes = {'a', 'b'};
    // Flags: has text, text colour, font; has layout, use outlines.
    auto body = Bytes({2, 0, 0x00, 0x85, 0x21, 9, 0, 0x40, 0x01, 1, 2, 3, 4, 2, 10, 0, 20, 0, 0, 0, 5, 0,
                       'v', 0, 0xC3, 0xA9, 't', 0});
    CTextElement text;
    text.SetRawData(body.data(), std::int32_t(body.size()));
    text.sourceTagCode = 37;
    text.ReadSwf(true);
    EXPECT_EQ(text.textKind, 2);
    EXPECT_EQ(text.editText.font, font);
    EXPECT_EQ(text.editText.height, 0x140);
    EXPECT_EQ(text.editText.color, CRGBA(1, 2, 3, 4));
    EXPECT_EQ(text.editText.align, 2);
    EXPECT_EQ(text.editText.leftMargin, 10);
    EXPECT_EQ(text.editText.rightMargin, 20);
    EXPECT_EQ(text.editText.leading, 5);
    EXPECT_EQ(text.editText.variableName, u"v");
    EXPECT_EQ(text.editText.initialText, u"\u00e9t");
    EXPECT_EQ(text.embedChars->extraChars, (std::vector<std::uint16_t>{'a', 'b'}));
    EXPECT_TRUE(text.editText.HasLayout());
    EXPECT_TRUE(text.editText.IsSelectable());

    // An unknown font id and no font flag both end with the library's Arial.
    auto plain = Bytes({2, 0, 0x00, 0x00, 0x00, 'x', 0});
    CTextElement noFont;
    noFont.SetRawData(plain.data(), std::int32_t(plain.size()));
    noFont.sourceTagCode = 37;
    noFont.ReadSwf(false);
    ASSERT_NE(noFont.editText.font, nullptr);
    EXPECT_EQ(noFont.editText.font->GetFontName(), "Arial");
    EXPECT_EQ(noFont.editText.height, 0);
}

TEST_F(TextElementTest, CsmTextSettings) {
    // Builds the 10 bytes that ReadCsmTextSettings gets: flags at 0, thickness at 1 to 4,
    // sharpness at 5 to 8 and a last byte left zero. The floats start at odd offsets, hence memcpy
    // instead of a pointer cast.
    auto settings = [](std::uint8_t flags, float thickness, float sharpness) {
        std::vector<std::uint8_t> out(10, 0);
        out[0] = flags;
        std::memcpy(&out[1], &thickness, 4);
        std::memcpy(&out[5], &sharpness, 4);
        return out;
    };
    CTextElement text;
    // The calls share one element, so each result builds on the one before. Flags 0x08 give mode 1
    // and 0x10 give mode 2; 0x40 and then empty input must both leave the mode at 2.
    auto grid = settings(0x08, 0.0f, 1.5f);
    text.ReadCsmTextSettings(grid.data(), std::int32_t(grid.size()));
    EXPECT_EQ(text.antiAliasMode, 1);
    auto both = settings(0x10, 2.0f, 1.5f);
    text.ReadCsmTextSettings(both.data(), std::int32_t(both.size()));
    EXPECT_EQ(text.antiAliasMode, 2);
    EXPECT_FLOAT_EQ(text.thickness, 2.0f);
    auto noGrid = settings(0x40, 0.0f, 0.0f);
    text.ReadCsmTextSettings(noGrid.data(), std::int32_t(noGrid.size()));
    EXPECT_EQ(text.antiAliasMode, 2);
    text.ReadCsmTextSettings(nullptr, 0);
    EXPECT_EQ(text.antiAliasMode, 2);
}

TEST_F(TextElementTest, CopyAndFonts) {
    CTextElement text;
    text.textKind = 2;
    text.editText.SetHtml(true);
    text.editText.SetSelectable(false);
    text.AddRun(u'x', nullptr, CRGBA(), 1, 2, 3, 4);
    text.embedChars->ranges = {4};
    text.antiAliasMode = 2;
    auto copy = text.Clone();
    auto* clone = dynamic_cast<CTextElement*>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_TRUE(clone->editText.IsHtml());
    EXPECT_FALSE(clone->editText.IsSelectable());
    ASSERT_EQ(clone->chars.size(), 1u);
    // The characters must be copied, not shared, or editing the clone would change the original.
    EXPECT_NE(clone->chars.front().get(), text.chars.front().get());
    EXPECT_EQ(clone->embedChars->ranges, (std::set<std::uint16_t>{4}));
    EXPECT_EQ(clone->antiAliasMode, 2);
    EXPECT_EQ(text.CopyTo(nullptr), -1);

    // Font references find fonts by exact name and style, adding missing ones.
    const std::size_t before = library.elements.size();
    CFontElement* a = library.FindOrCreateFont("Liberation Sans", false, true);
    EXPECT_EQ(library.FindOrCreateFont("Liberation Sans", false, true), a);
    // Names are compared with case, so this adds a second font. Together with the first lookup
    // that makes two new elements, while the repeated lookup adds none.
    EXPECT_NE(library.FindOrCreateFont("liberation sans", false, true), a);
    EXPECT_EQ(library.elements.size(), before + 2);
    EXPECT_EQ(library.FindFont("Nope", false, false), nullptr);
    auto made = CreateElementByType(ElementType::kText);
    EXPECT_NE(dynamic_cast<CTextElement*>(made.get()), nullptr);
}
