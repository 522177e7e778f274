/*
 * Checks font elements in four areas: opening an installed face or a fallback, turning glyphs into
 * shape records, measuring advances and kerning, and carrying data through saving, copying and SWF
 * tag bodies. Building a glyph touches two pieces of state that the tests read directly: the
 * glyphs map, which acts as a cache, and glyphOrder, which logs the builds. The outline test hands
 * each built shape to helpers that count contours and sum edge deltas, while the tag test decodes
 * hand-made byte bodies. Many expected figures rest on DejaVu Sans being installed.
 */
#include "Tessel/model/elements/font_element.h"

#include <gtest/gtest.h>

#include "Tessel/model/elements/elements_test_util.h"
#include "Tessel/model/elements/shape_record.h"

using namespace elements_test;

namespace {

class FontElementTest : public ElementsTest {};

// Each style change record starts a contour here, so their number is the contour count. withFill
// is added to but not reset, so the caller must set it to 0 first.
int CountMoves(const CShapeElement& shape, int* withFill) {
    int moves = 0;
    for (const auto& record : shape.records) {
        if (record->kind != CShapeRecord::kStyleChange) continue;
        auto* change = static_cast<const CStyleChangeRecord*>(record.get());
        EXPECT_EQ(change->hasMoveTo, 1);
        if (change->hasFillStyle1) ++*withFill;
        ++moves;
    }
    return moves;
}

// The pen after all records returns to every contour's start: the deltas of
// each contour sum to zero.
void ExpectClosedContours(const CShapeElement& shape) {
    long long x = 0, y = 0;
    bool open = false;
    for (const auto& record : shape.records) {
        if (record->kind == CShapeRecord::kStyleChange) {
            // A style change ends the contour before it; open is still false at the first one,
            // when there is nothing to check yet.
            if (open) EXPECT_TRUE(x == 0 && y == 0);
            x = y = 0;
            open = true;
        } else if (record->kind == CShapeRecord::kStraightEdge) {
            auto* edge = static_cast<const CStraightEdgeRecord*>(record.get());
            x += edge->deltaX;
            y += edge->deltaY;
        } else {
            auto* edge = static_cast<const CCurvedEdgeRecord*>(record.get());
            // The control delta starts at the pen and the anchor delta at the control point, so
            // the pen moves by both together.
            x += edge->controlDeltaX + edge->anchorDeltaX;
            y += edge->controlDeltaY + edge->anchorDeltaY;
        }
    }
    // No style change follows the last contour, so it is checked here; a shape without records
    // passes with both sums at 0.
    EXPECT_TRUE(x == 0 && y == 0);
}

// A DefineFont2 body with the given name, flags and one-byte codes.
std::vector<std::uint8_t> DefineFont2(const std::string& name, std::uint8_t flags, const std::vector<std::uint8_t>& codes) {
    std::vector<std::uint8_t> body = {1, 0, flags, 1, std::uint8_t(name.size())};
    body.insert(body.end(), name.begin(), name.end());
    body.push_back(std::uint8_t(codes.size()));
    body.push_back(0);
    const std::size_t tableSize = 2 * (codes.size() + 1);
    // One pass more than there are codes: the extra offset points at the code table behind the
    // last shape. Three codes give an 8-byte table holding 8, 10, 12 and 14. High bytes are
    // written as 0, so the last offset, 4n + 2, must stay below 256, which limits a body to 63
    // codes.
    for (std::size_t i = 0; i <= codes.size(); ++i) {
        body.push_back(std::uint8_t(tableSize + 2 * i));  // offsets to empty glyph shapes
        body.push_back(0);
    }
    // 0x10 declares one fill bit and no line bits; the zero bits after it are the end record, so
    // each glyph is empty but well formed.
    for (std::size_t i = 0; i < codes.size(); ++i) body.insert(body.end(), {0x10, 0x00});
    body.insert(body.end(), codes.begin(), codes.end());
    return body;
}

}  // namespace

TEST_F(FontElementTest, NewFontsOpenTheirFaces) {
    CFontElement arial;
    EXPECT_EQ(arial.GetFontName(), "Arial");
    ASSERT_NE(arial.GetFace(), nullptr);
    EXPECT_EQ(arial.typeCode, ElementType::kFont);
    EXPECT_EQ(arial.GetLanguageCode(), 1);
    EXPECT_TRUE(arial.Matches("Arial", false, false));
    EXPECT_FALSE(arial.Matches("arial", false, false));
    EXPECT_FALSE(arial.Matches("Arial", true, false));

    CFontElement dejavu("DejaVu Sans", true, false);
    ASSERT_NE(dejavu.GetFace(), nullptr);
    // A substitute face would make this false, so a missing DejaVu Sans shows up here as the cause
    // of odd contour counts and advances below.
    EXPECT_TRUE(dejavu.GetFace()->MatchesRequestedName());
    EXPECT_EQ(dejavu.GetMetrics()->weight, 700);
    auto made = CreateElementByType(ElementType::kFont);
    EXPECT_NE(dynamic_cast<CFontElement*>(made.get()), nullptr);
}

TEST_F(FontElementTest, UnknownFaceDrawsWithAFallbackAndKeepsItsName) {
    CFontElement font("Missing Face 123", false, true);
    ASSERT_NE(font.GetFace(), nullptr);
    CShapeElement* shape = font.GetGlyphShape(u'H', false);
    ASSERT_NE(shape, nullptr);
    EXPECT_FALSE(shape->records.empty());
    CByteWriter writer;
    font.Save(writer);
    auto bytes = Bytes(writer);
    auto reader = Reader(bytes);
    // A new element is plain Arial, so the name and the italic flag checked below must come from
    // the stream.
    CFontElement loaded;
    loaded.Load(reader);
    EXPECT_EQ(reader.GetRemaining(), 0u);
    EXPECT_EQ(loaded.GetFontName(), "Missing Face 123");
    EXPECT_TRUE(loaded.italic);
    EXPECT_FALSE(loaded.bold);
    EXPECT_NE(loaded.GetFace(), nullptr);
}

TEST_F(FontElementTest, GlyphOutlines) {
    CFontElement font("DejaVu Sans", false, false);
    // 'O' has an outer and an inner contour, 'B' an outline and two holes, '%' two rings of two
    // contours and the bar.
    const std::pair<char16_t, int> cases[] = {{u'O', 2}, {u'l', 1}, {u'B', 3}, {u'%', 5}};
    for (auto [code, contours] : cases) {
        CShapeElement* shape = font.GetGlyphShape(code, false);
        ASSERT_NE(shape, nullptr);
        int withFill = 0;
        EXPECT_EQ(CountMoves(*shape, &withFill), contours) << char(code);
        // The fill is set once and stays in force for the later contours, so a single record
        // carries it however many contours there are.
        EXPECT_EQ(withFill, 1) << char(code);
        auto* first = static_cast<const CStyleChangeRecord*>(shape->records.front().get());
        EXPECT_EQ(first->fillStyle1, 1u);
        EXPECT_EQ(first->hasLineStyle, 0);
        EXPECT_LT(first->moveY, 50) << "y points down: glyphs stand above the baseline";
        ExpectClosedContours(*shape);
    }
    // Cached until rebuilt; the order records every build.
    CShapeElement* o = font.GetGlyphShape(u'O', false);
    EXPECT_EQ(font.GetGlyphShape(u'O', false), o);
    // Passing true forces a rebuild, which logs 'O' a second time; the cached call before it
    // logged nothing.
    font.GetGlyphShape(u'O', true);
    EXPECT_EQ(font.glyphOrder, (std::vector<std::uint16_t>{'O', 'l', 'B', '%', 'O'}));
    // A blank glyph has no records.
    EXPECT_TRUE(font.GetGlyphShape(u' ', false)->records.empty());
    font.ReleaseFontObjects();
    EXPECT_TRUE(font.glyphs.empty());
    EXPECT_TRUE(font.glyphOrder.empty());
}

TEST_F(FontElementTest, AdvancesKerningAndGlyphIndexes) {
    CFontElement font("DejaVu Sans", false, false);
    ASSERT_FALSE(font.kerningPairs.empty());
    const int plain = font.GetAdvance(u'A', 0);
    // 1401 * 1020 / 2048 is about 697.8, so 697 and 698 both pass, whichever way the advance is
    // rounded.
    EXPECT_NEAR(plain, 1401.0 * 1020 / 2048, 1);
    EXPECT_EQ(font.GetAdvance(u'A', u'V'), plain + font.GetKerning(u'A', u'V'));
    EXPECT_LT(font.GetKerning(u'A', u'V'), 0);
    EXPECT_EQ(font.GetKerning(u'x', u'x'), 0);

    font.GetGlyphShape(u'B', false);
    font.GetGlyphShape(u'C', false);
    font.GetGlyphShape(u'A', false);
    // The index counts used glyphs in build order, here B, C, A. C stays unused and is skipped, so
    // A gets 1 and not 2.
    font.glyphs[u'B']->used = true;
    font.glyphs[u'A']->used = true;
    EXPECT_EQ(font.GetGlyphIndex(u'B'), 0);
    EXPECT_EQ(font.GetGlyphIndex(u'A'), 1);
    // An unused glyph and one that was not built both give 0, the same as the first used glyph, so
    // the index alone cannot tell them apart.
    EXPECT_EQ(font.GetGlyphIndex(u'C'), 0);
    EXPECT_EQ(font.GetGlyphIndex(u'Z'), 0);
}

TEST_F(FontElementTest, CopyKeepsTheTargetsCaches) {
    CFontElement font("Liberation Serif", true, true);
    font.wideCodes = true;
    CFontElement target("DejaVu Sans", false, false);
    target.GetGlyphShape(u'x', false);
    ASSERT_EQ(font.CopyTo(&target), 1);
    EXPECT_EQ(target.faceName, "Liberation Serif");
    EXPECT_TRUE(target.bold && target.italic && target.wideCodes);
    // The entry built for 'x' while the target was DejaVu Sans is still there, although the face
    // name has changed.
    EXPECT_EQ(target.glyphs.size(), 1u);
    EXPECT_EQ(font.CopyTo(nullptr), -1);
    auto clone = font.Clone();
    EXPECT_TRUE(static_cast<CFontElement*>(clone.get())->Matches("Liberation Serif", true, true));
}

TEST_F(FontElementTest, ReadsSwfFontTags) {
    CFontElement font;
    // Flag 0x01 is bold. The wide flags are off, which fits the one-byte codes and two-byte
    // offsets that DefineFont2 writes.
    auto body = DefineFont2("DejaVu Sans", 0x01, {'A', 'B', 'x'});
    font.SetRawData(body.data(), std::int32_t(body.size()));
    // The body itself holds no tag code, so it is supplied separately; 48 is DefineFont2.
    font.sourceTagCode = 48;
    font.ReadSwfFont(true);
    EXPECT_EQ(font.faceName, "DejaVu Sans");
    EXPECT_TRUE(font.bold);
    EXPECT_FALSE(font.italic);
    EXPECT_FALSE(font.wideCodes);
    EXPECT_EQ(font.swfCodes, (std::vector<std::uint16_t>{'A', 'B', 'x'}));
    EXPECT_EQ(font.glyphOrder, (std::vector<std::uint16_t>{'A', 'B', 'x'}));

    // DefineFontInfo2 with wide codes.
    CFontElement info;
    // After the id and the counted name, 0x05 combines wide codes (0x01) and italic (0x04), and a
    // language byte follows. Codes are little-endian pairs: 0x42, 0x04 reads as 0x0442.
    std::vector<std::uint8_t> infoBody = {1, 0, 4, 'T', 'e', 's', 't', 0x05, 1, 'Q', 0, 0x42, 0x04};
    info.SetRawData(infoBody.data(), std::int32_t(infoBody.size()));
    info.sourceTagCode = 62;
    info.ReadSwfFontInfo(true);
    EXPECT_EQ(info.faceName, "Test");
    EXPECT_TRUE(info.italic);
    EXPECT_TRUE(info.wideCodes);
    EXPECT_FALSE(info.bold);
    EXPECT_EQ(info.swfCodes, (std::vector<std::uint16_t>{'Q', 0x0442}));
    EXPECT_EQ(info.glyphOrder, (std::vector<std::uint16_t>{'Q', 0x0442}));

    // Truncated and lying bodies read zeros past the end, never outside.
    for (std::size_t cut = 0; cut < body.size(); ++cut) {
        CFontElement damaged;
        damaged.SetRawData(body.data(), std::int32_t(cut));
        damaged.sourceTagCode = 48;
        damaged.ReadSwfFont(true);
        EXPECT_LE(damaged.swfCodes.size(), 3u);
    }
    auto lying = body;
    // Index 16 is the low byte of the glyph count, behind 5 header bytes and the 11 characters of
    // the name. The body has only 35 bytes, so the number of codes must not simply follow the
    // claimed count.
    lying[5 + 11] = 0xFF;  // glyph count 255
    CFontElement damaged;
    damaged.SetRawData(lying.data(), std::int32_t(lying.size()));
    damaged.sourceTagCode = 48;
    damaged.ReadSwfFont(true);
    EXPECT_LE(damaged.swfCodes.size(), lying.size());
}
