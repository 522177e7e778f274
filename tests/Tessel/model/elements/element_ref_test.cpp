/*
 * Converts SWF colour and matrix records into the model's own values, and writes element and font
 * references to a byte stream to read them back. References resolve through the current library of
 * the shared serialize context: an element is looked up by id, while a font is matched by name and
 * style and added if absent.
 */
#include "Tessel/model/elements/element_ref.h"

#include <gtest/gtest.h>

#include "Tessel/core/values/cxform.h"
#include "Tessel/core/values/matrix.h"
#include "Tessel/model/elements/font_element.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "elements_test_util.h"

namespace {

using namespace elements_test;

TEST(ElementRef, ConvertersFromSwfRecords) {
    CCxform c;
    // Multipliers are in 1/256 units, so 128 becomes 0.5, while the offsets are copied unscaled.
    // Alpha comes first in the record.
    SwfCxformToCxform({256, 0, 128, 10, 256, 0, 256, -5}, c);
    EXPECT_EQ(c.alphaMul, 1.0f);
    EXPECT_EQ(c.redMul, 0.5f);
    EXPECT_EQ(c.redAdd, 10);
    EXPECT_EQ(c.greenMul, 1.0f);
    EXPECT_EQ(c.blueMul, 1.0f);
    EXPECT_EQ(c.blueAdd, -5);
    CMatrix m;
    // Scale and skew are 16.16 fixed point: 0x20000 / 65536 = 2.0. The translations are plain
    // integers.
    SwfMatrixToMatrix({0x20000, 0x8000, -0x8000, 0x10000, 15, -30}, m);
    EXPECT_EQ(m.scaleX, 2.0f);
    EXPECT_EQ(m.rotateSkew0, 0.5f);
    EXPECT_EQ(m.rotateSkew1, -0.5f);
    EXPECT_EQ(m.scaleY, 1.0f);
    EXPECT_EQ(m.translateX, 15);
    EXPECT_EQ(m.translateY, -30);
}

TEST_F(ElementsTest, ElementRefOfAnUnknownIdIsNull) {
    CElement* clip = library.Add(std::make_unique<CMovieClipElement>(), true);
    clip->characterId = 3;
    CByteWriter writer;
    WriteElementRef(writer, clip);
    WriteElementRef(writer, nullptr);
    // Puts in an id that no library element has. Reading it gives null, just as the written null
    // reference does.
    writer.WriteInt16(77);
    CByteReader reader = Reader(Bytes(writer));
    EXPECT_EQ(ReadElementRef(reader), clip);
    EXPECT_EQ(ReadElementRef(reader), nullptr);
    EXPECT_EQ(ReadElementRef(reader), nullptr);
}

TEST_F(ElementsTest, FontRefsFindTheLibrarysFontOrAddOne) {
    CFontElement* bold = library.FindOrCreateFont("DejaVu Sans", true, false);
    CFontElement loose("DejaVu Sans", false, true);
    CByteWriter writer;
    WriteFontRef(writer, bold);
    WriteFontRef(writer, &loose);
    WriteFontRef(writer, nullptr);
    CByteReader reader = Reader(Bytes(writer));
    EXPECT_EQ(ReadFontRef(reader), bold);
    CFontElement* italic = ReadFontRef(reader);
    ASSERT_NE(italic, nullptr);
    EXPECT_NE(italic, &loose);
    EXPECT_TRUE(italic->Matches("DejaVu Sans", false, true));
    EXPECT_EQ(library.FindFont("DejaVu Sans", false, true), italic);
    CFontElement* fallback = ReadFontRef(reader);
    ASSERT_NE(fallback, nullptr);
    EXPECT_TRUE(fallback->Matches("Arial", false, false));
    // Bold, the added italic and the Arial fallback make three; reading bold back added no second
    // copy.
    EXPECT_EQ(library.elements.size(), 3u);

    // Without a current library there is nothing to find a font in.
    CByteWriter again;
    WriteFontRef(again, bold);
    CSerializeContext::Instance()->currentLibrary = nullptr;
    CByteReader orphan = Reader(Bytes(again));
    EXPECT_EQ(ReadFontRef(orphan), nullptr);
    // The context is a singleton, so the library has to be put back for code that runs after this.
    CSerializeContext::Instance()->currentLibrary = &library;
}

}  // namespace
