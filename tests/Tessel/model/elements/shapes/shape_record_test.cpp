/*
 * These tests pin down the saved form of edges, line styles, fill styles, gradients and style
 * changes. Most save an object, compare the bytes or load them into another object, and check both
 * what survives and what falls back to a default. Cloning is tested beside saving because a clone
 * keeps fields that the saved form leaves out. Bitmap fills also depend on the fixture's library,
 * where a saved id must lead back to an image.
 */
#include "Tessel/model/elements/shape_record.h"

#include <gtest/gtest.h>

#include "Tessel/model/elements/image_element.h"
#include "Tessel/model/elements/elements_test_util.h"

using namespace elements_test;

namespace {

// Builds the expected bytes with the same writer the records use, so a comparison checks the order
// and number of fields, not how an integer is encoded.
std::vector<std::uint8_t> Int32s(std::initializer_list<std::int32_t> values) {
    CByteWriter w;
    for (std::int32_t v : values) w.WriteInt(v);
    return Bytes(w);
}

class ShapeRecords : public ElementsTest {};

TEST_F(ShapeRecords, CurvedEdgeStoresTheAnchorFirst) {
    CCurvedEdgeRecord edge(10, 20, 30, 40);
    CByteWriter w;
    edge.Save(w);
    // The constructor takes the control point first, but the saved order is the anchor 30, 40 and
    // then the control point 10, 20. The 16 bytes contain no kind.
    EXPECT_EQ(Bytes(w), Int32s({30, 40, 10, 20}));
    CByteReader r = Reader(Bytes(w));
    CCurvedEdgeRecord back;
    back.Load(r);
    EXPECT_EQ(back.controlDeltaX, 10);
    EXPECT_EQ(back.controlDeltaY, 20);
    EXPECT_EQ(back.anchorDeltaX, 30);
    EXPECT_EQ(back.anchorDeltaY, 40);
    EXPECT_EQ(back.kind, CShapeRecord::kCurvedEdge);
}

TEST_F(ShapeRecords, LineStyleKeepsOnlyColourAndWidth) {
    CLineStyle line;
    line.width = 40;
    line.color = CRGBA(1, 2, 3, 255);
    // This and the fields below get values that differ from those expected after loading, so a
    // field that Load leaves alone would show.
    line.capStyle = 0;
    line.joinStyle = 2;
    line.miterLimit = 100;
    line.fill = std::make_unique<CFillStyle>(CFillStyle::kSolid);
    line.pixelHinting = 1;
    line.noScale = 3;
    CByteWriter w;
    line.Save(w);
    // Four colour bytes, then the width 40 = 0x28 as four bytes with the low byte first.
    EXPECT_EQ(Bytes(w), (std::vector<std::uint8_t>{1, 2, 3, 0xFF, 0x28, 0, 0, 0}));

    // A clone keeps everything; a load gives the new values back.
    auto copy = line.Clone();
    EXPECT_EQ(copy->joinStyle, 2);
    EXPECT_NE(copy->fill, nullptr);
    CByteReader r = Reader(Bytes(w));
    // Loads over the clone, which still holds the old cap, join and fill, so Load has to reset
    // what the bytes do not contain.
    copy->Load(r);
    EXPECT_EQ(copy->width, 40);
    EXPECT_EQ(copy->capStyle, 1);
    EXPECT_EQ(copy->joinStyle, 1);
    EXPECT_EQ(copy->miterLimit, 768);
    EXPECT_EQ(copy->fill, nullptr);
    EXPECT_EQ(copy->pixelHinting, 0);
    EXPECT_EQ(copy->noScale, 0);
}

TEST_F(ShapeRecords, GradientModesAreClonedButNotSaved) {
    CFillStyle fill(CFillStyle::kRadialGradient);
    fill.gradient = std::make_unique<CGradient>();
    fill.gradient->AddRecord(std::make_unique<CGradientRecord>(0, CRGBA(255, 0, 0)));
    fill.gradient->AddRecord(std::make_unique<CGradientRecord>(255, CRGBA(0, 0, 255, 128)));
    // The three gradient modes are nonzero, so the zeros expected after loading cannot be mistaken
    // for values that were saved.
    fill.gradient->focalPoint = 0x0100;
    fill.gradient->spreadBits = 4;
    fill.gradient->interpolationBit = 1;
    fill.gradientMatrix.translateX = 77;
    // One colour with alpha 128 is enough for the whole fill to count as using alpha.
    EXPECT_TRUE(fill.UsesAlpha());

    auto copy = fill.Clone();
    EXPECT_EQ(copy->gradient->focalPoint, 0x0100);
    EXPECT_EQ(copy->gradient->spreadBits, 4);
    // The clone must have its own gradient, or editing one fill would change the other.
    EXPECT_NE(copy->gradient.get(), fill.gradient.get());

    CByteWriter w;
    fill.Save(w);
    CByteReader r = Reader(Bytes(w));
    CFillStyle back;
    back.Load(r);
    EXPECT_EQ(r.GetRemaining(), 0u);
    ASSERT_NE(back.gradient, nullptr);
    EXPECT_EQ(back.type, CFillStyle::kRadialGradient);
    EXPECT_EQ(back.gradientMatrix.translateX, 77);
    ASSERT_EQ(back.gradient->records.size(), 2u);
    EXPECT_EQ(back.gradient->records[1]->ratio, 255);
    EXPECT_EQ(back.gradient->records[1]->color, CRGBA(0, 0, 255, 128));
    EXPECT_EQ(back.gradient->focalPoint, 0);
    EXPECT_EQ(back.gradient->spreadBits, 0);
    EXPECT_EQ(back.gradient->interpolationBit, 0);
}

TEST_F(ShapeRecords, FillColourAndMatricesAreSetAndSaved) {
    CFillStyle solid(CFillStyle::kSolid);
    solid.color = CRGBA(10, 20, 30, 40);
    EXPECT_EQ(solid.GetColor(), CColor(10, 20, 30, 40));

    CFillStyle fill(CFillStyle::kLinearGradient);
    fill.gradient = std::make_unique<CGradient>();
    fill.gradient->AddRecord(std::make_unique<CGradientRecord>(0, CRGBA(1, 2, 3)));
    // The fractions are sums of powers of two, which a float holds exactly, so plain equality is a
    // fair check after the round trip. All six values differ, so swapped fields would be noticed.
    const CMatrix m(0.5f, -2.0f, 0.25f, -0.125f, -300, 4000);
    fill.SetGradientMatrix(m);
    // A scale of 3 marks the bitmap matrix, so it would stand out if it were saved in place of the
    // gradient's.
    fill.SetBitmapMatrix(CMatrix(3, 3, 0, 0, 1, 1));
    CByteWriter w;
    fill.Save(w);
    CByteReader r = Reader(Bytes(w));
    CFillStyle back;
    back.Load(r);
    EXPECT_EQ(back.gradientMatrix.scaleX, 0.5f);
    EXPECT_EQ(back.gradientMatrix.scaleY, -2.0f);
    EXPECT_EQ(back.gradientMatrix.rotateSkew0, 0.25f);
    EXPECT_EQ(back.gradientMatrix.rotateSkew1, -0.125f);
    EXPECT_EQ(back.gradientMatrix.translateX, -300);
    EXPECT_EQ(back.gradientMatrix.translateY, 4000);
    // The bitmap matrix is its own field, not saved with a gradient.
    EXPECT_EQ(fill.bitmapMatrix.scaleX, 3.0f);
    EXPECT_EQ(back.bitmapMatrix.scaleX, 1.0f);
}

TEST_F(ShapeRecords, BitmapFillsResolveOrFallBackToSolid) {
    auto* image = library.Add(std::make_unique<CImageElement>(), true);
    image->characterId = 9;
    CFillStyle fill(CFillStyle::kClippedBitmap);
    fill.bitmap = image;
    // An image without picture data does not make the fill use alpha.
    EXPECT_FALSE(fill.UsesAlpha());
    CByteWriter w;
    fill.Save(w);
    CByteReader r = Reader(Bytes(w));
    CFillStyle back;
    back.Load(r);
    EXPECT_EQ(back.type, CFillStyle::kClippedBitmap);
    // The bytes hold the image's id, not the object; loading looks it up in the library and must
    // arrive at the same element.
    EXPECT_EQ(back.bitmap, image);

    // No image: the reference 0xFFFF, loading as opaque black.
    CFillStyle none(CFillStyle::kTiledBitmap);
    CByteWriter w2;
    none.Save(w2);
    const auto bytes = Bytes(w2);
    EXPECT_EQ(bytes[bytes.size() - 2], 0xFF);
    EXPECT_EQ(bytes[bytes.size() - 1], 0xFF);
    CByteReader r2 = Reader(bytes);
    // Loads into the fill that still points to the image, so the old bitmap has to be cleared
    // along with the change of type.
    back.Load(r2);
    EXPECT_EQ(back.type, CFillStyle::kSolid);
    EXPECT_EQ(back.color, CRGBA(0, 0, 0, 255));
    EXPECT_EQ(back.bitmap, nullptr);

    // An id no element has.
    image->characterId = 10;
    CByteReader r3 = Reader(Bytes(w));
    back.Load(r3);
    EXPECT_EQ(back.type, CFillStyle::kSolid);
}

TEST_F(ShapeRecords, StyleChangeRoundTripsAndRejectsHugeCounts) {
    CStyleChangeRecord change;
    // The three flags match the move, fill index and style lists set below.
    change.hasNewStyles = change.hasMoveTo = change.hasFillStyle1 = 1;
    change.moveX = -5;
    change.moveY = 7;
    change.fillStyle1 = 2;
    change.newFillStyles.push_back(std::make_unique<CFillStyle>(CFillStyle::kSolid));
    change.newFillStyles.push_back(std::make_unique<CFillStyle>(CFillStyle::kSolid));
    change.newLineStyles.push_back(std::make_unique<CLineStyle>());
    CByteWriter w;
    change.Save(w);
    CByteReader r = Reader(Bytes(w));
    CStyleChangeRecord back;
    back.Load(r);
    EXPECT_EQ(r.GetRemaining(), 0u);
    EXPECT_EQ(back.moveX, -5);
    EXPECT_EQ(back.fillStyle1, 2u);
    EXPECT_EQ(back.newFillStyles.size(), 2u);
    EXPECT_EQ(back.newLineStyles.size(), 1u);
    auto clone = back.Clone();
    EXPECT_EQ(static_cast<CStyleChangeRecord&>(*clone).newFillStyles.size(), 2u);

    auto bytes = Bytes(w);
    // Raises the count from 2 to 0xFFFF, far more fills than the remaining bytes can hold, so
    // loading must throw.
    bytes[40] = 0xFF;  // the new fill style count
    bytes[41] = 0xFF;
    CByteReader bad = Reader(bytes);
    EXPECT_THROW(back.Load(bad), CByteReadError);
    auto cut = Bytes(w);
    // Here the counts are right but the last three bytes are gone, so the end of the data is met
    // while reading the record's final fields.
    cut.resize(cut.size() - 3);
    CByteReader shortReader = Reader(cut);
    EXPECT_THROW(back.Load(shortReader), CByteReadError);
}

}  // namespace
