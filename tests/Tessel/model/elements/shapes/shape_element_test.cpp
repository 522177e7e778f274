/*
 * These tests cover plain shapes and morph shapes, both as objects built in code and as SWF data.
 * BitWriter packs bit fields, WriteEdges uses it for one outline, and MorphBody joins styles and
 * two outlines into a complete morph body. That body goes in through SetRawData, and ReadSwf has
 * to run before the start and end shapes can be checked or PatchBitmapIds can write ids back into
 * the raw bytes. The remaining tests check version choice, used images, saving and copying.
 */
#include "Tessel/model/elements/shape_element.h"

#include <gtest/gtest.h>

#include "Tessel/model/elements/elements_test_util.h"
#include "Tessel/model/elements/image_element.h"

using namespace elements_test;

namespace {

// SWF bit fields, most significant bit first, padded to whole bytes.
class BitWriter {
public:
    // Pushes bit n - 1 first and bit 0 last; higher bits of the value are dropped. Bits(3, 5)
    // therefore adds 0, 0, 0, 1, 1.
    BitWriter& Bits(std::uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i) m_bits.push_back((value >> i) & 1);
        return *this;
    }
    // Keeps the low n bits of the two's complement form, so -4 in 8 bits is 0xFC. n must stay
    // below 32, because shifting a 32-bit 1 by 32 is undefined.
    BitWriter& SBits(std::int32_t value, int n) { return Bits(static_cast<std::uint32_t>(value) & ((1u << n) - 1), n); }
    // Byte fields start on a byte boundary, so bits left open by an earlier field are padded
    // first. U16, U32 and Rgba inherit this.
    BitWriter& Byte(std::uint8_t v) {
        Align();
        return Bits(v, 8);
    }
    // The low byte goes first, unlike the bits within a byte: U16(9) gives the bytes 9, 0.
    BitWriter& U16(std::uint16_t v) { return Byte(v & 0xFF).Byte(v >> 8); }
    BitWriter& U32(std::uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    BitWriter& Rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) { return Byte(r).Byte(g).Byte(b).Byte(a); }
    void Align() {
        while (m_bits.size() % 8) m_bits.push_back(false);
    }
    // Padding comes first so that the result is a whole byte offset. The call can therefore
    // lengthen the stream.
    std::size_t Size() {
        Align();
        return m_bits.size() / 8;
    }
    std::vector<std::uint8_t> Bytes() {
        Align();
        std::vector<std::uint8_t> out(m_bits.size() / 8);
        // Bit i goes to byte i / 8, counted from the top: bit 10 sets 0x20 in byte 1.
        for (std::size_t i = 0; i < m_bits.size(); ++i)
            if (m_bits[i]) out[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
        return out;
    }

private:
    // One entry for each bit in stream order; packing into bytes waits until Bytes().
    std::vector<bool> m_bits;
};

// Edges: move to (10, 20) with fill 0 = 1, a line (30, -4), a curve.
void WriteEdges(BitWriter& w) {
    // One bit each for fill and line style indices, which is why the fill index in the next record
    // takes a single bit.
    w.Byte(0x11);
    // A style change: type bit 0, then flags for a move and fill style 0. The move width of 8 bits
    // comes next, then 10 and 20, then fill index 1.
    w.Bits(0, 1).Bits(0b00011, 5).Bits(8, 5).SBits(10, 8).SBits(20, 8).Bits(1, 1);
    // A straight edge with both deltas. SWF stores the delta width minus 2, so 6 stands for 8
    // bits.
    w.Bits(1, 1).Bits(1, 1).Bits(6, 4).Bits(1, 1).SBits(30, 8).SBits(-4, 8);
    // A curved edge, also with 8-bit deltas: control point (1, 2), then anchor (3, 4).
    w.Bits(1, 1).Bits(0, 1).Bits(6, 4).SBits(1, 8).SBits(2, 8).SBits(3, 8).SBits(4, 8);
    // A type bit of 0 with all five flags clear ends the records.
    w.Bits(0, 1).Bits(0, 5);
}

// A DefineMorphShape body: a bitmap fill of image 9 and a solid fill, one
// line style, and the edges above for both shapes. idAt receives the byte
// offset of the bitmap id.
std::vector<std::uint8_t> MorphBody(std::size_t& idAt) {
    BitWriter head;
    // An empty rectangle is a 5-bit width of 0, padded to one byte.
    head.Bits(0, 5).Align();  // start bounds
    head.Bits(0, 5).Align();  // end bounds
    const std::size_t offsetAt = head.Size();
    // A placeholder for the offset to the end edges, which is known only once the styles and start
    // edges are written.
    head.U32(0);
    head.Byte(2);
    // Fill type 0x41 is a clipped bitmap. Its id follows directly, at byte 8 of the body.
    head.Byte(0x41);
    idAt = head.Size();
    head.U16(9).Byte(0).Byte(0);  // id, two empty matrices
    // Morph styles store their start and end values side by side, so a solid fill has two colours
    // and the line below has two widths and two colours.
    head.Byte(0x00).Rgba(1, 2, 3, 4).Rgba(5, 6, 7, 8);
    head.Byte(1).U16(20).U16(40).Rgba(0, 0, 0, 255).Rgba(9, 9, 9, 255);
    WriteEdges(head);
    const std::size_t endEdges = head.Size();
    WriteEdges(head);
    auto bytes = head.Bytes();
    // The offset counts from the byte after its own field. The end edges start at byte 47 and the
    // field ends at 6, which gives 41, stored low byte first.
    const std::uint32_t offset = static_cast<std::uint32_t>(endEdges - (offsetAt + 4));
    for (int i = 0; i < 4; ++i) bytes[offsetAt + i] = static_cast<std::uint8_t>(offset >> (8 * i));
    return bytes;
}

class Shapes : public ElementsTest {};

TEST_F(Shapes, DefineShapeVersionFollowsAlphaAndNewStyles) {
    CShapeElement shape;
    EXPECT_EQ(shape.GetDefineShapeVersion(), 1);
    auto change = std::make_unique<CStyleChangeRecord>();
    change->hasNewStyles = 1;
    change->newFillStyles.push_back(std::make_unique<CFillStyle>(CFillStyle::kSolid));
    // AddRecord takes ownership, so a plain pointer is kept to change the record while the shape
    // holds it.
    CStyleChangeRecord* changed = change.get();
    shape.AddRecord(std::move(change));
    shape.fillStyles.push_back(std::make_unique<CFillStyle>(CFillStyle::kSolid));
    // New styles inside a record need version 2, even with opaque colours.
    EXPECT_EQ(shape.GetDefineShapeVersion(), 2);
    changed->newFillStyles[0]->color.a = 128;
    EXPECT_EQ(shape.GetDefineShapeVersion(), 3);
    // Opaque again, so that only the shape's own fill style can call for version 3 in the next
    // check.
    changed->newFillStyles[0]->color.a = 255;
    shape.fillStyles[0]->color.a = 128;
    EXPECT_EQ(shape.GetDefineShapeVersion(), 3);
    CShapeElement part;
    // Being part of a morph is enough for version 3, even with no styles or records.
    part.isMorphPart = true;
    EXPECT_EQ(part.GetDefineShapeVersion(), 3);
}

TEST_F(Shapes, UsedImagesAreReportedOnce) {
    auto* image = library.Add(std::make_unique<CImageElement>(), true);
    CShapeElement shape;
    for (int i = 0; i < 2; ++i) {
        auto fill = std::make_unique<CFillStyle>(CFillStyle::kTiledBitmap);
        fill->bitmap = image;
        shape.fillStyles.push_back(std::move(fill));
    }
    std::vector<CElement*> used;
    shape.CollectUsedElements(used);
    EXPECT_EQ(used, std::vector<CElement*>{image});
}

TEST_F(Shapes, SaveLoadAndUnknownRecordKinds) {
    CShapeElement shape;
    shape.name = "outline";
    shape.fillStyles.push_back(std::make_unique<CFillStyle>(CFillStyle::kSolid));
    shape.lineStyles.push_back(std::make_unique<CLineStyle>());
    shape.AddRecord(std::make_unique<CStyleChangeRecord>());
    shape.AddRecord(std::make_unique<CStraightEdgeRecord>(5, 6));
    shape.AddRecord(std::make_unique<CCurvedEdgeRecord>(1, 2, 3, 4));
    CByteWriter w;
    shape.Save(w);
    auto bytes = Bytes(w);
    CShapeElement back;
    CByteReader r = Reader(bytes);
    back.Load(r);
    EXPECT_EQ(r.GetRemaining(), 0u);
    EXPECT_EQ(back.name, "outline");
    ASSERT_EQ(back.records.size(), 3u);
    EXPECT_EQ(static_cast<CStraightEdgeRecord&>(*back.records[1]).deltaY, 6);

    // A kind of 7 in place of the curved edge ends the list; the bool is
    // then read from the bytes after that kind.
    const std::size_t curvedKindAt = bytes.size() - 1 - 16 - 4;
    ASSERT_EQ(bytes[curvedKindAt], 3);
    bytes[curvedKindAt] = 7;
    // The byte after the changed kind was part of a delta; once the list ends early, it is read as
    // the morph flag.
    bytes[curvedKindAt + 4] = 1;
    CShapeElement cut;
    CByteReader r2 = Reader(bytes);
    cut.Load(r2);
    EXPECT_EQ(cut.records.size(), 2u);
    EXPECT_TRUE(cut.isMorphPart);

    std::unique_ptr<CElement> clone = shape.Clone();
    EXPECT_EQ(static_cast<CShapeElement&>(*clone).records.size(), 3u);
    // Copying to a null target is refused with -1.
    EXPECT_EQ(shape.CopyTo(nullptr), -1);
}

TEST_F(Shapes, MorphShapeReadsBothShapesAndMissingImagesTurnRed) {
    std::size_t idAt = 0;
    const auto body = MorphBody(idAt);
    CMorphShapeElement morph;
    // MorphBody writes the version 1 layout, so the version has to be set before ReadSwf.
    morph.morphVersion = 1;
    morph.SetRawData(body.data(), static_cast<std::int32_t>(body.size()));
    morph.ReadSwf();
    ASSERT_EQ(morph.startShape->fillStyles.size(), 2u);
    // The library has no image 9, so the bitmap fill becomes solid red in both shapes and keeps
    // its place; fill index 1 still refers to it.
    EXPECT_EQ(morph.startShape->fillStyles[0]->type, CFillStyle::kSolid);
    EXPECT_EQ(morph.startShape->fillStyles[0]->color, CRGBA(255, 0, 0, 255));
    EXPECT_EQ(morph.endShape->fillStyles[0]->color, CRGBA(255, 0, 0, 255));
    // The second colour of each stored pair goes to the end shape, as does the second line width,
    // 40.
    EXPECT_EQ(morph.endShape->fillStyles[1]->color, CRGBA(5, 6, 7, 8));
    ASSERT_EQ(morph.endShape->lineStyles.size(), 1u);
    EXPECT_EQ(morph.endShape->lineStyles[0]->width, 40);
    for (CShapeElement* shape : {morph.startShape.get(), morph.endShape.get()}) {
        // The move, the line and the curve are kept; the end marker does not become a record.
        ASSERT_EQ(shape->records.size(), 3u);
        const auto& move = static_cast<const CStyleChangeRecord&>(*shape->records[0]);
        EXPECT_EQ(move.moveX, 10);
        EXPECT_EQ(move.moveY, 20);
        EXPECT_EQ(move.fillStyle0, 1u);
        EXPECT_EQ(static_cast<const CStraightEdgeRecord&>(*shape->records[1]).deltaY, -4);
        EXPECT_EQ(static_cast<const CCurvedEdgeRecord&>(*shape->records[2]).anchorDeltaY, 4);
        EXPECT_TRUE(shape->isMorphPart);
    }
    // Solid red saved for both fills.
    CByteWriter w;
    morph.Save(w);
    CMorphShapeElement back;
    CByteReader r = Reader(Bytes(w));
    back.Load(r);
    EXPECT_EQ(back.startShape->fillStyles[0]->color, CRGBA(255, 0, 0, 255));
    EXPECT_EQ(back.endShape->fillStyles[0]->type, CFillStyle::kSolid);
}

TEST_F(Shapes, PatchBitmapIdsWritesTheImagesCurrentIds) {
    auto* image = library.Add(std::make_unique<CImageElement>(), true);
    // Matches the id in MorphBody, so this time the fill finds its image.
    image->characterId = 9;
    std::size_t idAt = 0;
    const auto body = MorphBody(idAt);
    CMorphShapeElement morph;
    morph.morphVersion = 1;
    morph.SetRawData(body.data(), static_cast<std::int32_t>(body.size()));
    morph.ReadSwf();
    ASSERT_EQ(morph.startShape->fillStyles[0]->bitmap, image);
    std::vector<CElement*> used;
    morph.CollectUsedElements(used);
    EXPECT_EQ(used, std::vector<CElement*>{image});

    // The two bytes of the new id differ, so the checks also prove the byte order: 0x34 before
    // 0x12.
    image->characterId = 0x1234;
    morph.PatchBitmapIds();
    EXPECT_EQ(morph.GetRawData()[idAt], 0x34);
    EXPECT_EQ(morph.GetRawData()[idAt + 1], 0x12);
    // Nothing else changed.
    for (std::size_t i = 0; i < body.size(); ++i)
        if (i != idAt && i != idAt + 1) {
            ASSERT_EQ(morph.GetRawData()[i], body[i]) << i;
        }

    // Cut data: reading stays within the bytes and ends early.
    CMorphShapeElement cut;
    cut.morphVersion = 2;
    // Nine bytes end after the first byte of the bitmap id at offset 8.
    cut.SetRawData(body.data(), 9);
    cut.ReadSwf();
    // Patching after an incomplete read must stay within the nine bytes too.
    cut.PatchBitmapIds();
    EXPECT_LE(cut.startShape->fillStyles.size(), 2u);
}

TEST_F(Shapes, MorphCopiesAreIndependent) {
    CMorphShapeElement morph;
    morph.morphVersion = 2;
    morph.startShape->fillStyles.push_back(std::make_unique<CFillStyle>(CFillStyle::kSolid));
    auto clone = morph.Clone();
    auto& copy = static_cast<CMorphShapeElement&>(*clone);
    EXPECT_EQ(copy.morphVersion, 2);
    EXPECT_EQ(copy.startShape->fillStyles.size(), 1u);
    // Different addresses show that the styles were copied, not shared.
    EXPECT_NE(copy.startShape->fillStyles[0].get(), morph.startShape->fillStyles[0].get());
    // The target already has one fill style; a count of still 1 afterwards shows that CopyTo
    // replaces the list and does not append to it.
    EXPECT_EQ(morph.CopyTo(&copy), 1);
    EXPECT_EQ(copy.startShape->fillStyles.size(), 1u);
    EXPECT_EQ(morph.CopyTo(nullptr), -1);
}

}  // namespace
