/*
 * Checks safe arrays as blocks of numbers with several dimensions: element order, bounds, locking
 * and refused shapes. Data is written either through a locked raw pointer or element by element,
 * then read back the other way to prove that both agree on the layout. A lock must be released
 * before the array can be destroyed.
 */
#include "platform/com/safearray.h"

#include <gtest/gtest.h>

#include "platform/com/variant.h"

namespace {

// The path form the object model exchanges: two dimensions of n elements
// each, lower bound 0, the points as x, y pairs from the start of the data.
TEST(SafeArray, PathPointsAsTwoDimensionalDoubles) {
    const double points[][2] = {{1, 2}, {3.5, -4}, {20, 40}};
    const ULONG n = 3;
    // The array has 3 x 3 = 9 doubles, of which the three points fill the first 6.
    SAFEARRAYBOUND bounds[2] = {{n, 0}, {n, 0}};
    SAFEARRAY* array = SafeArrayCreate(VT_R8, 2, bounds);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(SafeArrayGetDim(array), 2u);
    EXPECT_EQ(SafeArrayGetElemsize(array), 8u);
    for (UINT dim = 1; dim <= 2; ++dim) {
        LONG lower = -1, upper = -1;
        EXPECT_EQ(SafeArrayGetLBound(array, dim, &lower), S_OK);
        EXPECT_EQ(SafeArrayGetUBound(array, dim, &upper), S_OK);
        EXPECT_EQ(lower, 0);
        EXPECT_EQ(upper, 2);
    }
    double* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(array, reinterpret_cast<void**>(&data)), S_OK);
    for (ULONG i = 0; i < n; ++i) {
        data[2 * i] = points[i][0];
        data[2 * i + 1] = points[i][1];
    }
    // The access above holds a lock, so destruction is refused and the array stays usable.
    EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED);
    ASSERT_EQ(SafeArrayUnaccessData(array), S_OK);
    // The first dimension varies fastest: element (1, 0) is the second double.
    LONG index[2] = {1, 0};
    double value = 0;
    ASSERT_EQ(SafeArrayGetElement(array, index, &value), S_OK);
    EXPECT_EQ(value, 2.0);
    // Element (0, 1) lies at 0 + 1 * 3 = 3, the y of the second point.
    index[0] = 0;
    index[1] = 1;
    ASSERT_EQ(SafeArrayGetElement(array, index, &value), S_OK);
    EXPECT_EQ(value, -4.0);
    VARTYPE vt = 0;
    EXPECT_EQ(SafeArrayGetVartype(array, &vt), S_OK);
    EXPECT_EQ(vt, VT_R8);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

TEST(SafeArray, BoundsAreChecked) {
    // Each pair is a count and a lower bound: the first index runs from -2 to 1, the second from 1
    // to 3. Dimensions are numbered from 1, so 0 and 3 are refused below.
    SAFEARRAYBOUND bounds[2] = {{4, -2}, {3, 1}};
    SAFEARRAY* array = SafeArrayCreate(VT_R8, 2, bounds);
    ASSERT_NE(array, nullptr);
    LONG bound = 0;
    EXPECT_EQ(SafeArrayGetLBound(array, 0, &bound), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetUBound(array, 3, &bound), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetUBound(array, 1, &bound), S_OK);
    EXPECT_EQ(bound, 1);
    double v = 9;
    const LONG inside[2] = {1, 3}, belowFirst[2] = {-3, 1}, aboveSecond[2] = {0, 4};
    EXPECT_EQ(SafeArrayPutElement(array, inside, &v), S_OK);
    EXPECT_EQ(SafeArrayPutElement(array, belowFirst, &v), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetElement(array, aboveSecond, &v), DISP_E_BADINDEX);
    // Index (1, 3) lies 3 and 2 steps above the lower bounds, at 3 + 2 * 4 = 11, the last of the
    // 12 elements.
    EXPECT_EQ(static_cast<double*>(array->pvData)[3 + 2 * 4], 9.0);
    EXPECT_EQ(SafeArrayElementCount(array), 12u);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

TEST(SafeArray, RefusesWhatItCannotHold) {
    SAFEARRAYBOUND one{1, 0};
    EXPECT_EQ(SafeArrayCreate(VT_BSTR, 1, &one), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_R8, 0, &one), nullptr);
    // The element count alone just fits in 64 bits, but times 8 bytes it does not; a wrapped size
    // would allocate far too little.
    SAFEARRAYBOUND huge[2] = {{0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0}};
    EXPECT_EQ(SafeArrayCreate(VT_R8, 2, huge), nullptr);
    SAFEARRAY* empty = SafeArrayCreateVector(VT_I4, 0, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SafeArrayElementCount(empty), 0u);
    // Unlocking without a lock is an error, but leaves the array fit to be destroyed.
    EXPECT_EQ(SafeArrayUnlock(empty), E_UNEXPECTED);
    EXPECT_EQ(SafeArrayDestroy(empty), S_OK);
}

}  // namespace
