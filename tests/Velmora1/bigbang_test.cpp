/*
 * Checks an effect that scales and fades objects along a precomputed curve, together with the
 * helpers that collect and extend frames. The curve is first compared with a written table; after
 * that MakeBigBangCurve itself supplies the expected values for generated timelines, so those
 * tests show that the curve is applied, not that its figures are right. The generating tests build
 * a row of shapes, call Generate on a frame range and read single instances back through Elements.
 */
#include "Velmora1/bigbang.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Velmora1/helpers.h"
#include "effect_support.h"

namespace {

// The first three steps run evenly from 1: x falls by 0.8 / 3 to 0.2 and y rises by 2 / 3 to 3.
// From there y drops by 3 / 7 a step, which would end at 0, but the last entry is 0.4. The
// tolerance is half a unit of the third decimal.
TEST(BigBangCurve, TableForTenFrames) {
    const BigBangCurve curve = MakeBigBangCurve(10);
    const double fx[] = {0.733, 0.467, 0.2, 0.7, 1.1, 1.5, 1.9, 2.3, 2.7, 3};
    const double fy[] = {1.667, 2.333, 3, 2.571, 2.143, 1.714, 1.286, 0.857, 0.429, 0.4};
    const double fa[] = {0.733, 0.467, 0.2, 0.257, 0.314, 0.371, 0.714, 0.429, 0.143, 0};
    ASSERT_EQ(curve.scaleX.size(), 10u);
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_NEAR(curve.scaleX[i], fx[i], 0.0005) << i;
        EXPECT_NEAR(curve.scaleY[i], fy[i], 0.0005) << i;
        EXPECT_NEAR(curve.alpha[i], fa[i], 0.0005) << i;
    }
    EXPECT_EQ(MakeBigBangCurve(3).scaleX.size(), 10u);   // at least ten steps
    EXPECT_EQ(MakeBigBangCurve(28.5).scaleX.size(), 29u);  // ceil of the duration
}

class BigBangTest : public effect_test::EffectTest {
protected:
    // A clip timeline with one layer whose first key frame (length 1)
    // places `count` shapes of 200 × 100 twips side by side.
    ComPtr<ITSL_Timeline> MakeTimeline(int count) { return MakeRow(count); }
    // Reads the two scale elements of the matrix and passes null for the other four. Element (4,
    // 1) of the colour transform is taken as alpha, which is 1 on an object the effect has not
    // reached.
    static void Elements(ITSL_Instance* instance, double* a, double* d, double* alpha) {
        ComPtr<ITSL_Matrix> matrix;
        instance->GetMatrix(matrix.Receive());
        matrix->GetElements(a, nullptr, nullptr, d, nullptr, nullptr);
        ComPtr<ITSL_ColorTransform> cxform;
        instance->GetColorTransform(cxform.Receive());
        cxform->GetElement(4, 1, alpha);
    }
    ComPtr<ITSL_Parameters> Parameters(int interval, int order) {
        // The base class has to be named, because this overload hides the inherited Parameters.
        return EffectTest::Parameters({{"Interval", interval}, {"Order", order}});
    }
    ComPtr<ITSL_EffectGenerator> NewBigBang() {
        ComPtr<ITSL_EffectGenerator> effect;
        EXPECT_EQ(CreateComObject<CBigBang>(nullptr, ITSL_EffectGenerator::iid, effect.ReceiveVoid()), S_OK);
        return effect;
    }
};

TEST_F(BigBangTest, OneObjectRunsThroughTheCurveAndEndsFlatAndTransparent) {
    auto timeline = MakeTimeline(1);
    auto effect = NewBigBang();
    // No parameter set is passed, so this also covers the effect's own defaults. The row starts
    // with one frame, and Generate has to add the other nine.
    ASSERT_EQ(effect->Generate(timeline.Get(), 0, 10, nullptr, nullptr), S_OK);
    LONG frames = 0;
    timeline->GetFrameCount(&frames);
    EXPECT_EQ(frames, 10);
    const BigBangCurve curve = MakeBigBangCurve(10);
    for (long j = 0; j < 10; ++j) {
        double a, d, alpha;
        Elements(InstanceAt(j, 1).Get(), &a, &d, &alpha);
        const size_t t = j == 9 ? 9 : static_cast<size_t>(j);
        EXPECT_NEAR(a, curve.scaleX[t], 1e-6) << j;
        EXPECT_NEAR(d, curve.scaleY[t], 1e-6) << j;
        EXPECT_NEAR(alpha, curve.alpha[t], 1e-6) << j;
    }
    double a, d, alpha;
    Elements(InstanceAt(9, 1).Get(), &a, &d, &alpha);
    EXPECT_NEAR(a, 3, 1e-6);
    EXPECT_NEAR(d, 0.4, 1e-6);
    EXPECT_EQ(alpha, 0);
}

TEST_F(BigBangTest, ObjectsStartOneAfterAnotherByTheInterval) {
    auto timeline = MakeTimeline(3);
    auto effect = NewBigBang();
    ASSERT_EQ(effect->Generate(timeline.Get(), 0, 40, Parameters(2, 0).Get(), nullptr), S_OK);
    // delay = 40 / 4 × 0.4 = 4: object s starts at frame 4s; before that it
    // keeps its identity matrix.
    for (long index = 1; index <= 3; ++index) {
        // The objects start at frames 4, 8 and 12, so frames 3, 7 and 11 must still show them
        // untouched.
        const long startFrame = 4 * index;
        double a, d, alpha;
        Elements(InstanceAt(startFrame - 1, index).Get(), &a, &d, &alpha);
        EXPECT_EQ(a, 1) << index;
        EXPECT_EQ(alpha, 1) << index;
        Elements(InstanceAt(startFrame, index).Get(), &a, &d, &alpha);
        // The last object waits 3 × 4 = 12 frames, which leaves 40 - 12 = 28 for the curve. The
        // earlier objects are held to the same 28-step curve, although more frames remain after
        // their start.
        EXPECT_NEAR(a, MakeBigBangCurve(28).scaleX[0], 1e-6) << index;
    }
    // Positions are never written.
    ComPtr<ITSL_Matrix> matrix;
    InstanceAt(20, 3)->GetMatrix(matrix.Receive());
    double tx = 0;
    matrix->GetElements(nullptr, nullptr, nullptr, nullptr, &tx, nullptr);
    // The third shape stands at 2 × 300, and at frame 20 it has been under way since frame 12.
    EXPECT_EQ(tx, 600);
}

TEST_F(BigBangTest, IntervalZeroStartsEveryObjectAtOnce) {
    auto timeline = MakeTimeline(2);
    ASSERT_EQ(NewBigBang()->Generate(timeline.Get(), 0, 12, Parameters(0, 1).Get(), nullptr), S_OK);
    double a1, d1, al1, a2, d2, al2;
    Elements(InstanceAt(0, 1).Get(), &a1, &d1, &al1);
    Elements(InstanceAt(0, 2).Get(), &a2, &d2, &al2);
    EXPECT_NEAR(a1, a2, 1e-9);
    // Equal scales alone would also fit two untouched objects; a value below 1 shows that both are
    // already on the curve in frame 0.
    EXPECT_LT(a1, 1);
}

TEST_F(BigBangTest, OrdersWithoutSequenceFailAndBadArgumentsAreRefused) {
    auto timeline = MakeTimeline(1);
    auto effect = NewBigBang();
    EXPECT_EQ(effect->Generate(timeline.Get(), 0, 10, Parameters(2, 3).Get(), nullptr), E_FAIL);
    EXPECT_EQ(effect->Generate(nullptr, 0, 10, nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(effect->Generate(timeline.Get(), 0, 0, nullptr, nullptr), E_INVALIDARG);
    // A range with no object leaves the timeline alone.
    EXPECT_EQ(effect->Generate(timeline.Get(), 50, 10, nullptr, nullptr), S_OK);
    // The count is 10, not the row's single frame, because the first call extends the range before
    // it fails on the order.
    LONG frames = 0;
    timeline->GetFrameCount(&frames);
    EXPECT_EQ(frames, 10);
}

TEST_F(BigBangTest, DescribesItself) {
    auto effect = NewBigBang();
    ComPtr<ITSL_EffectInfo> info;
    ASSERT_EQ(effect.As(&info), S_OK);
    CComBSTR name, description, path;
    info->GetName(name.Receive());
    EXPECT_EQ(name.ToAnsi(), "Big Bang");
    info->GetDescription(description.Receive());
    EXPECT_EQ(description.ToAnsi(), "Description");
    info->GetModulePath(path.Receive());
    EXPECT_FALSE(path.ToAnsi().empty());
    LONG value = -1;
    info->GetBitmapId(&value);
    EXPECT_EQ(value, 4397);
    info->GetFlag(&value);
    EXPECT_EQ(value, 0);
    info->GetDefaultLength(20, &value);
    EXPECT_EQ(value, 98);
    info->GetDefaultLength(41, &value);
    EXPECT_EQ(value, 100);
    CLSID* pages = nullptr;
    LONG count = 0;
    ASSERT_EQ(effect->GetPages(&pages, &count), S_OK);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(GuidToString(pages[0]), "{61A52055-60DB-417F-B24F-F2CD9CAC365F}");
    // GetPages allocates the array and leaves it to the caller to free.
    CoTaskMemFree(pages);
    ComPtr<IUnknown> unknown, fromInfo;
    effect.As(&unknown);
    info.As(&fromInfo);
    // COM identity: asking for IUnknown through either interface must give the same pointer.
    EXPECT_EQ(unknown.Get(), fromInfo.Get());
    ComPtr<IUnknown> other;
    EXPECT_EQ(effect->QueryInterface(MakeGuid("{3E9044EB-A120-406A-932A-E5555703412A}"), other.ReceiveVoid()),
              E_NOINTERFACE);
}

TEST_F(BigBangTest, ExtendingContinuesTheLastFrameOfEachLayer) {
    auto timeline = MakeTimeline(2);
    FrameTable table;
    // Five frames are asked for but only one exists, so the table gets one list with both shapes.
    // ExtendFrames then brings timeline and table to five.
    ASSERT_EQ(CollectFrames(timeline.Get(), 0, 5, table), S_OK);
    ASSERT_EQ(table.size(), 1u);
    ASSERT_EQ(table[0].size(), 2u);
    EXPECT_EQ(table[0][1].centerX, 400);  // (0 + 200) / 2 moved by 300
    EXPECT_EQ(table[0][1].centerY, 50);
    ASSERT_EQ(ExtendFrames(timeline.Get(), 0, 5, table), S_OK);
    ASSERT_EQ(table.size(), 5u);
    for (const auto& list : table) EXPECT_EQ(list.size(), 2u);
    LONG frames = 0;
    timeline->GetFrameCount(&frames);
    EXPECT_EQ(frames, 5);
    FrameTable empty;
    // An empty table has no last frame to continue, so the call fails even though the timeline has
    // frames.
    EXPECT_EQ(ExtendFrames(timeline.Get(), 0, 5, empty), E_FAIL);
}

// The output stays untouched on failure, so a caller can put the default in first and ignore the
// result.
TEST(GetIntParameter, KeepsTheDefaultWhenMissing) {
    int value = 7;
    EXPECT_NE(GetIntParameter(nullptr, "Interval", &value), S_OK);
    EXPECT_EQ(value, 7);
}

}  // namespace
