/*
 * Checks how CMetafileMapping turns logical points and lengths into output units. A point passes
 * through the world transform, then the window origin and extents, the viewport and the device
 * scale, and is cut to whole numbers at the end. A table of cases covers that path, each with its
 * own setup and one expected point. Further tests cover lengths, which ignore translation, the
 * copying of one mapping's settings to another, and the drawing bounds a mapping gathers.
 */
#include "Tessel/import/metafile/metafile_mapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

// One row of the point table: setUp changes a mapping in its starting state, then logical must map
// to exactly twips. Where a case sets no device scale the factor is 1, so the numbers show the
// mapping mode's own ratio.
struct MapCase {
    const char* name;
    std::function<void(CMetafileMapping&)> setUp;
    PathPoint logical;
    PathPoint twips;
};

CMetafileMapping WithDeviceScale(double scale) {
    CMetafileMapping m;
    m.SetDeviceScaleX(scale);
    m.SetDeviceScaleY(scale);
    return m;
}

TEST(MetafileMapping, PointsMapThroughModeExtentsWorldAndDeviceScale) {
    const MapCase cases[] = {
        // Bad values first: they leave the mapping as it was.
        {"zero window extent keeps the scale",
         [](CMetafileMapping& m) {
             m.SetMapMode(8);
             m.SetViewportExt(2, 2);
             // The pair is refused as a whole: had the 5 been taken, y would give 4 * 2 / 5 = 1
             // instead of 8.
             m.SetWindowExt(0, 5);
         },
         {3, 4}, {6, 8}},
        {"zero denominator keeps the extents",
         [](CMetafileMapping& m) {
             m.SetMapMode(8);
             // The zero belongs to x, yet y keeps its extent too; scaled by 3 it would give 12.
             m.ScaleViewportExt(3, 0, 3, 1);
         },
         {3, 4}, {3, 4}},
        {"unknown map mode keeps the scale", [](CMetafileMapping& m) { m.SetMapMode(42); }, {3, 4}, {3, 4}},
        {"text mode, device scale 20", [](CMetafileMapping& m) { m.SetDeviceScaleX(20), m.SetDeviceScaleY(20); },
         {3, 4}, {60, 80}},
        {"low metric", [](CMetafileMapping& m) { m.SetMapMode(2); }, {100, 200}, {10, 20}},
        {"high metric, y not turned over", [](CMetafileMapping& m) { m.SetMapMode(3); }, {100, -200}, {1, -2}},
        {"low English", [](CMetafileMapping& m) { m.SetMapMode(4); }, {100, 200}, {1, 2}},
        {"high English", [](CMetafileMapping& m) { m.SetMapMode(5); }, {1000, 2000}, {1, 2}},
        {"twips", [](CMetafileMapping& m) { m.SetMapMode(6); }, {1440, 2880}, {1, 2}},
        {"isotropic takes the x ratio on both axes",
         [](CMetafileMapping& m) {
             m.SetMapMode(7);
             m.SetWindowExt(10, 20);
             // The x ratio is 5 / 10 = 0.5; y's own ratio of 100 / 20 would send 10 to 50.
             m.SetViewportExt(5, 100);
         },
         {10, 10}, {5, 5}},
        {"anisotropic with origins",
         [](CMetafileMapping& m) {
             m.SetMapMode(8);
             m.SetWindowExt(10, 10);
             m.SetViewportExt(20, 30);
             m.SetWindowOrg(5, 5);
             m.SetViewportOrg(100, 200);
             // The offset adds to the origin, making it (6, 6): x is (16 - 6) * 20 / 10 + 100 =
             // 120, y is (16 - 6) * 30 / 10 + 200 = 230.
             m.OffsetWindowOrg(1, 1);
         },
         {16, 16}, {120, 230}},
        {"576 units per inch multiply by 2.5", [](CMetafileMapping& m) { m.SetUnitsPerInch(576); }, {4, 2}, {10, 5}},
        {"truncation toward zero",
         [](CMetafileMapping& m) {
             m.SetDeviceScaleX(2.9);
             // 2.9 becomes 2 and -2.9 becomes -2; rounding down would give -3.
             m.SetDeviceScaleY(2.9);
         },
         {1, -1}, {2, -2}},
        {"world transform acts on logical units",
         [](CMetafileMapping& m) {
             m.SetDeviceScaleX(20), m.SetDeviceScaleY(20);
             // The translation is scaled by the device as well: (100 * 0.05 + 10) * 20 = 300.
             m.SetWorldTransform(0.05f, 0, 0, 0.05f, 10, 0);
         },
         {100, 200}, {300, 200}},
        {"identity world transform changes nothing",
         [](CMetafileMapping& m) {
             m.SetDeviceScaleX(20), m.SetDeviceScaleY(20);
             m.SetWorldTransform(1, 0, 0, 1, 0, 0);
         },
         {1, 0}, {20, 0}},
        {"left multiply: the given transform first",
         [](CMetafileMapping& m) {
             m.SetWorldTransform(2, 0, 0, 2, 0, 0);
             // Mode 2 moves first, then doubles: (0 + 5) * 2 = 10.
             m.ModifyWorldTransform(1, 0, 0, 1, 5, 0, 2);
         },
         {0, 0}, {10, 0}},
        {"right multiply: the stored transform first",
         [](CMetafileMapping& m) {
             m.SetWorldTransform(2, 0, 0, 2, 0, 0);
             // Mode 3 doubles first, then moves: 0 * 2 + 5 = 5.
             m.ModifyWorldTransform(1, 0, 0, 1, 5, 0, 3);
         },
         {0, 0}, {5, 0}},
        {"mode 1 resets to the identity",
         [](CMetafileMapping& m) {
             m.SetWorldTransform(2, 0, 0, 2, 7, 7);
             m.ModifyWorldTransform(9, 9, 9, 9, 9, 9, 1);
         },
         {3, 4}, {3, 4}},
        {"other modes change nothing",
         [](CMetafileMapping& m) {
             m.SetWorldTransform(2, 0, 0, 2, 0, 0);
             m.ModifyWorldTransform(9, 9, 9, 9, 9, 9, 4);
         },
         {3, 4}, {6, 8}},
        {"far points saturate",
         [](CMetafileMapping& m) {
             m.SetDeviceScaleX(1e30);
             // Opposite signs reach both ends of the 32-bit range.
             m.SetDeviceScaleY(-1e30);
         },
         {1, 1}, {INT32_MAX, INT32_MIN}},
    };
    for (const MapCase& c : cases) {
        // A new mapping for each case, so no setting leaks into the next.
        CMetafileMapping m;
        c.setUp(m);
        EXPECT_EQ(m.MapPoint(c.logical.x, c.logical.y), c.twips) << c.name;
    }
}

TEST(MetafileMapping, LengthsScaleExtentsAndCopies) {
    CMetafileMapping m = WithDeviceScale(20);
    EXPECT_EQ(m.ScaleLengthX(10), 200);
    m.SetWorldTransform(0.5f, 0, 0, 0.25f, 99, 99);  // translation does not scale lengths
    EXPECT_EQ(m.ScaleLengthX(10), 100);
    // Each axis uses its own factor: 10 * 0.25 * 20 = 50.
    EXPECT_EQ(m.ScaleLengthY(10), 50);

    CMetafileMapping e;
    e.SetMapMode(8);
    e.SetWindowExt(10, 20);
    // Arguments are numerator and denominator for x, then for y: 10 * 3 / 2 = 15, and 20 * 1 / 3
    // is cut to 6.
    e.ScaleWindowExt(3, 2, 1, 3);
    EXPECT_EQ(e.GetWindowExt(), (PathPoint{15, 6}));
    // Gives the source bounds of its own, so that the check on the copy's maximum would notice
    // them.
    e.ExtendBounds(std::vector<PathPoint>{{5, 6}});

    CMetafileMapping copy = WithDeviceScale(3);
    copy.CopyFrom(e);
    EXPECT_EQ(copy.GetMapMode(), 8);
    EXPECT_EQ(copy.GetWindowExt(), (PathPoint{15, 6}));
    EXPECT_EQ(copy.LengthFactorX(), 3.0 / 15);  // device scale stays, extents came along
    EXPECT_EQ(copy.GetMaxX(), -1);               // bounds do not travel
}

TEST(MetafileMapping, BoundsStartEmptyAndOnlyGrow) {
    CMetafileMapping m;
    // The minimum starts at the largest value so that the first point replaces it.
    EXPECT_EQ(m.GetMinX(), INT32_MAX);
    EXPECT_EQ(m.GetMinY(), INT32_MAX);
    EXPECT_EQ(m.GetMaxX(), -1);
    EXPECT_EQ(m.GetMaxY(), -1);
    m.ExtendBounds(std::vector<PathPoint>{{-5, -6}, {-9, -2}});
    // Each side is kept separately: -9 comes from the second point, -6 from the first.
    EXPECT_EQ(m.GetMinX(), -9);
    EXPECT_EQ(m.GetMinY(), -6);
    EXPECT_EQ(m.GetMaxX(), -1);  // a drawing at negative coordinates leaves the start value
    m.ExtendBounds(std::vector<PathPoint>{{4, 7}});
    EXPECT_EQ(m.GetMaxX(), 4);
    EXPECT_EQ(m.GetMaxY(), 7);
}

}  // namespace
