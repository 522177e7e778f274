/*
 * Checks that a colour packs as 0xAARRGGBB, defaults to opaque black, unpacks to the same channels
 * and survives assignment to itself.
 */
#include "Tessel/core/geometry/color.h"

#include <gtest/gtest.h>

namespace {

TEST(CColor, PacksAlphaHighAndBlueLow) {
    EXPECT_EQ(CColor().GetARGB(), 0xFF000000u);
    const CColor c(0x11, 0x22, 0x33, 0x44);
    EXPECT_EQ(c.GetARGB(), 0x44112233u);
    const CColor unpacked(0x80FF0102u);
    EXPECT_EQ(unpacked, CColor(0xFF, 0x01, 0x02, 0x80));
    CColor copy = c;
    const CColor& same = copy;
    copy = same;  // assigned to itself
    EXPECT_EQ(copy, c);
}

}  // namespace
