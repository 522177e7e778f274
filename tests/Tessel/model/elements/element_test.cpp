#include "Tessel/model/elements/element.h"

#include <gtest/gtest.h>

namespace {

TEST(ElementId, EqualOnlyWhenAllThreePartsAre) {
    const CElementId id(1, 2, 3);
    EXPECT_TRUE(id == CElementId(1, 2, 3));
    EXPECT_FALSE(id == CElementId(9, 2, 3));
    EXPECT_FALSE(id == CElementId(1, 9, 3));
    EXPECT_FALSE(id == CElementId(1, 2, 9));
    CElementId copy;
    EXPECT_EQ(copy, CElementId(0, 0, 0));
    copy = id;
    EXPECT_EQ(copy, id);
}

}  // namespace
