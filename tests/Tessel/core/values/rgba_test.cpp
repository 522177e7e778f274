/*
 * Checks that a CRGBA colour is opaque unless told otherwise, counts alpha in comparisons and is
 * stored as four bytes in constructor order.
 */
#include "Tessel/core/values/rgba.h"

#include "value_test_util.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Rgba, ConstructorsDefaultToOpaque) {
    const CRGBA black;
    EXPECT_EQ(black, CRGBA(0, 0, 0, 255));
    EXPECT_EQ(CRGBA(1, 2, 3), CRGBA(1, 2, 3, 255));
    EXPECT_FALSE(CRGBA(1, 2, 3, 255) == CRGBA(1, 2, 3, 254)) << "alpha alone tells colours apart";
    EXPECT_FALSE(CRGBA(1, 2, 3) == CRGBA(1, 2, 4));
    CRGBA copy;
    copy = CRGBA(9, 8, 7, 6);
    EXPECT_EQ(copy, CRGBA(9, 8, 7, 6));
}

TEST(Rgba, SavesFourBytesInOrderAndLoadsThem) {
    const Bytes bytes = SaveBytes(CRGBA(0x11, 0x22, 0x33, 0x44));
    EXPECT_EQ(bytes, (Bytes{0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(LoadBytes<CRGBA>(bytes), CRGBA(0x11, 0x22, 0x33, 0x44));

    CByteReader reader;
    // Three of the four bytes are there, so a Load that assigned while reading would leave a mix
    // of new and old components.
    reader.SetData(3, bytes.data());
    CRGBA c(5, 5, 5, 5);
    EXPECT_THROW(c.Load(reader), CByteReadError);
    EXPECT_EQ(c, CRGBA(5, 5, 5, 5));
}

}  // namespace
