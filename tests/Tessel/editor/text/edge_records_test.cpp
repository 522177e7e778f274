// The layouts of the gradient and curved-edge records, which the glyph
// outlines of texts use, pinned byte by byte.

#include <gtest/gtest.h>

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/model/elements/shape_record.h"

namespace {

std::vector<std::uint8_t> Bytes(const CByteWriter& writer) {
    std::vector<std::uint8_t> bytes(writer.GetSize());
    writer.Flatten(bytes.data());
    return bytes;
}

// Gives each value as four bytes, lowest first, so -5 becomes FB FF FF FF. The cast to unsigned
// makes the shift well defined for negative values.
std::vector<std::uint8_t> Ints(std::initializer_list<std::int32_t> values) {
    std::vector<std::uint8_t> bytes;
    for (std::int32_t v : values)
        for (int i = 0; i < 4; ++i) bytes.push_back(std::uint8_t(std::uint32_t(v) >> (8 * i)));
    return bytes;
}

TEST(EdgeRecords, CurvedEdgeStoresTheAnchorPairFirst) {
    const CCurvedEdgeRecord edge(10, -5, 3, 7);
    CByteWriter writer;
    edge.Save(writer);
    const std::vector<std::uint8_t> bytes = Bytes(writer);
    ASSERT_GE(bytes.size(), 16u);
    // Only the last 16 bytes are compared, so whatever Save puts before them isn't pinned. The
    // constructor takes the control pair first, but the anchor pair 3, 7 comes first in the bytes.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.end() - 16, bytes.end()), Ints({3, 7, 10, -5}));
    CCurvedEdgeRecord back;
    CByteReader reader;
    reader.SetData(bytes.size(), bytes.data());
    back.Load(reader);
    EXPECT_EQ(back.controlDeltaX, 10);
    EXPECT_EQ(back.controlDeltaY, -5);
    EXPECT_EQ(back.anchorDeltaX, 3);
    EXPECT_EQ(back.anchorDeltaY, 7);
}

TEST(EdgeRecords, GradientStopsAndMatrix) {
    CGradient empty;
    CByteWriter none;
    empty.Save(none);
    CByteWriter matrixOnly;
    empty.matrix.Save(matrixOnly);
    // With no stops only the four-byte count of zero precedes the matrix.
    std::vector<std::uint8_t> expected = {0, 0, 0, 0};
    const std::vector<std::uint8_t> matrix = Bytes(matrixOnly);
    expected.insert(expected.end(), matrix.begin(), matrix.end());
    EXPECT_EQ(Bytes(none), expected);

    CGradient gradient;
    // The ratio 0x1FF doesn't fit a byte, which shows that saving keeps just the low one, FF.
    gradient.AddRecord(std::make_unique<CGradientRecord>(0x1FF, CRGBA(1, 2, 3, 4)));
    gradient.spreadBits = 2;
    gradient.interpolationBit = 1;
    gradient.focalPoint = -128;
    CByteWriter writer;
    gradient.Save(writer);
    const std::vector<std::uint8_t> bytes = Bytes(writer);
    // Count, the stop's colour and its ratio's low byte, then the matrix.
    const std::vector<std::uint8_t> head = {1, 0, 0, 0, 1, 2, 3, 4, 0xFF};
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 9), head);
    // Nine bytes are four of count, four of colour and one of ratio; the spread, interpolation and
    // focal values add none.
    EXPECT_EQ(bytes.size(), 9 + matrix.size());

    // Cloning keeps the three fields that a save and load loses, so the two ways of copying aren't
    // interchangeable.
    auto clone = gradient.Clone();
    EXPECT_EQ(clone->spreadBits, 2);
    EXPECT_EQ(clone->interpolationBit, 1);
    EXPECT_EQ(clone->focalPoint, -128);
    CGradient loaded;
    CByteReader reader;
    reader.SetData(bytes.size(), bytes.data());
    loaded.Load(reader);
    ASSERT_EQ(loaded.records.size(), 1u);
    EXPECT_EQ(loaded.records[0]->ratio, 0xFF);
    EXPECT_EQ(loaded.records[0]->color, CRGBA(1, 2, 3, 4));
    EXPECT_EQ(loaded.spreadBits, 0);  // not saved
    EXPECT_EQ(loaded.focalPoint, 0);
}

}  // namespace
