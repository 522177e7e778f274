// The path rules against literals that motion_literals.py computes from the
// rules alone: the oval, the flattening, the eased distances and the moves
// of whole timelines; then the paths Generate refuses with the timeline
// unchanged.

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "Trevant/oval_path.h"
#include "Trevant/path_support.h"
#include "support/external_tools.h"

namespace {

using namespace path_test;

TEST(OvalPath, CurveAndStartPointsAreTheLiterals) {
    const OvalCurve square = BuildOvalCurve(0, 0, 3000, 3000);
    ExpectPoints({square.begin(), square.end()}, kOvalCurve3000, "square");
    const OvalCurve wide = BuildOvalCurve(-500, 100, 1700, 1300);
    ExpectPoints({wide.begin(), wide.end()}, kOvalCurveWide, "wide");

    struct Case {
        long left, top, right, bottom;
        int start;
        bool ccw;
        const std::vector<PathPoint>* expected;
    };
    const Case cases[] = {
        {0, 0, 3000, 3000, 0, true, &kOvalPathOfEffect},
        {0, 0, 3000, 3000, 4, false, &kOvalCurve3000},  // the plain order
        {-500, 100, 1700, 1300, 2, false, &kOvalWideStart2},
        {-500, 100, 1700, 1300, 5, true, &kOvalWideStart5Ccw},
    };
    for (const Case& c : cases) {
        OvalCurve points;
        ASSERT_EQ(OvalPathPoints(c.left, c.top, c.right, c.bottom, c.start, c.ccw, points), S_OK);
        ExpectPoints({points.begin(), points.end()}, *c.expected, "start " + std::to_string(c.start));
        EXPECT_EQ(points.front(), points.back());
    }
    OvalCurve unused;
    EXPECT_EQ(OvalPathPoints(0, 0, 3000, 3000, 8, false, unused), E_INVALIDARG);
    EXPECT_EQ(OvalPathPoints(0, 0, 3000, 3000, -1, true, unused), E_INVALIDARG);
}

TEST(EaseDistances, FollowTheQuadraticEase) {
    EXPECT_EQ(EaseDistances(0, 100, 5, 0), kEase0);
    EXPECT_EQ(EaseDistances(0, 100, 5, 100), kEase100);
    EXPECT_EQ(EaseDistances(0, 100, 5, -100), kEaseMinus100);
    // The worked example of the rule.
    EXPECT_EQ(kEase100, (std::vector<double>{0, 43.75, 75, 93.75, 100}));
    EXPECT_EQ(kEaseMinus100, (std::vector<double>{0, 6.25, 25, 56.25, 100}));
    const std::vector<double> eased = EaseDistances(12.5, 1234.5, 7, 30);
    ASSERT_EQ(eased.size(), kEase30.size());
    for (std::size_t i = 0; i < eased.size(); ++i) EXPECT_NEAR(eased[i], kEase30[i], 1e-9) << i;
    // Out of range eases are held at the ends.
    EXPECT_EQ(EaseDistances(0, 100, 5, 150), kEase100);
    EXPECT_EQ(EaseDistances(0, 100, 5, -150), kEaseMinus100);
    EXPECT_TRUE(EaseDistances(0, 100, 0, 0).empty());
    EXPECT_EQ(EaseDistances(7, 100, 1, 0), std::vector<double>{7});
}

TEST(FlattenPath, SplitsCurvesUntilTheyAreFlat) {
    ExpectPoints(FlattenPath({{0, 0}, {0, 0}, {0, 0}, {1000, 0}, {1000, 1000}}), kBentPolyline, "bent");
    // A control point on the chord: only the anchors; a last control point
    // without its anchor is left out.
    EXPECT_EQ(FlattenPath({{0, 0}, {50, 50}, {100, 100}, {400, 0}}), (std::vector<PathPoint>{{0, 0}, {100, 100}}));
    EXPECT_TRUE(FlattenPath({}).empty());
    // A control point far off the chord still ends in finitely many pieces.
    EXPECT_LE(FlattenPath({{0, 0}, {1e300, 1e300}, {1, 0}}).size(), (1u << 12) + 1);
}

TEST(SamplePolyline, ASegmentWithoutLengthTakesTheNearestDirection) {
    std::vector<PathSample> samples;
    // Coincident points first and last: the samples there take the
    // direction of the segment that has a length.
    ASSERT_EQ(SamplePolyline({{0, 0}, {0, 0}, {300, 400}, {300, 400}}, 2, 0, samples), S_OK);
    ASSERT_EQ(samples.size(), 3u);
    for (const PathSample& sample : samples) {
        EXPECT_DOUBLE_EQ(sample.tangent.x, 0.6);
        EXPECT_DOUBLE_EQ(sample.tangent.y, 0.8);
    }
    EXPECT_EQ(samples[1].position, (PathPoint{150, 200}));
    // A path without any length keeps objects as they are turned.
    ASSERT_EQ(SamplePolyline({{5, 5}, {5, 5}}, 3, 0, samples), S_OK);
    EXPECT_EQ(samples.back().tangent, (PathPoint{0, 0}));
    const Turn none = TurnBetween(samples[0].tangent, samples[3].tangent);
    EXPECT_EQ(none.cos, 1);
    EXPECT_EQ(none.sin, 0);
    // No segment at all.
    EXPECT_EQ(SamplePolyline({{5, 5}}, 3, 0, samples), E_INVALIDARG);
    EXPECT_TRUE(samples.empty());
}

// The literals come from the script beside them as it stands.
TEST(MotionLiterals, AreWhatTheScriptPrints) {
    if (!test_support::HaveCommand("python3")) TESSEL_MISSING_TOOL("python3");
    const auto run = test_support::RunCommand("python3 " + test_support::ShellQuote(TREVANT_LITERALS_SCRIPT));
    ASSERT_EQ(run.status, 0);
    std::ifstream in(TREVANT_LITERALS);
    std::stringstream kept;
    kept << in.rdbuf();
    EXPECT_EQ(run.output, kept.str()) << "regenerate motion_literals.inc with motion_literals.py";
}

class MotionTest : public PathTest {};

TEST_F(MotionTest, TheOvalIsFlattenedThroughThePathAndClipMatrices) {
    ComPtr<ITSL_Path> oval = OvalOfEffect();
    ComPtr<ITSL_Matrix> clip = NewMatrix(kClip);
    ComPtr<ITSL_Matrix> working;
    ASSERT_EQ(NewMatrix(kPathMatrix)->Multiply(clip.Get(), working.Receive()), S_OK);
    std::vector<PathPoint> points;
    ASSERT_EQ(ReadPathPoints(oval.Get(), working.Get(), points), S_OK);
    ExpectPoints(FlattenPath(points), kOvalPolyline, "oval polyline");
}

TEST_F(MotionTest, InstancesFollowTheOval) {
    ComPtr<ITSL_Path> oval = OvalOfEffect();
    {
        // Only the translations change; the layer grows from 1 to 6 frames
        // by repeating its frame, and the first frame is one step along.
        ComPtr<ITSL_Timeline> timeline = MakeTimeline(1);
        ASSERT_EQ(NewEffect("OvalPath")->Generate(timeline.Get(), 0, 6, EffectParameters(oval.Get()).Get(),
                                                  ClipParameters().Get()),
                  S_OK);
        ExpectMatrices(Matrices(), kMotionPlain, "plain");
    }
    {
        // Turned with the path, through the path's own matrix, eased in,
        // from frame 1; frame 0 stays.
        ComPtr<ITSL_Timeline> timeline = MakeTimeline(2);
        ASSERT_EQ(NewEffect("AniPath")->Generate(timeline.Get(), 1, 5,
                                                 EffectParameters(oval.Get(), -40, 1, &kPathMatrix).Get(),
                                                 ClipParameters().Get()),
                  S_OK);
        auto expected = kMotionOriented;
        expected.insert(expected.begin(), kPlaced);
        ExpectMatrices(Matrices(), expected, "oriented");
    }
    {
        // An ease beyond 100 is 100.
        ComPtr<ITSL_Timeline> timeline = MakeTimeline(4);
        ASSERT_EQ(NewEffect("PenPath")->Generate(timeline.Get(), 0, 4, EffectParameters(oval.Get(), 150).Get(),
                                                 ClipParameters().Get()),
                  S_OK);
        ExpectMatrices(Matrices(), kMotionEase100, "ease 150");
    }
}

// The first segment has no length: objects turn from the first direction
// the path has instead of collapsing.
TEST_F(MotionTest, AZeroFirstDirectionTakesTheFirstOneThePathHas) {
    ComPtr<ITSL_Timeline> timeline = MakeTimeline(1);
    ComPtr<ITSL_Path> bent = NewPath({{0, 0}, {0, 0}, {0, 0}, {1000, 0}, {1000, 1000}});
    ASSERT_EQ(NewEffect("LinePath")->Generate(timeline.Get(), 0, 4, EffectParameters(bent.Get(), 0, 1).Get(),
                                              ClipParameters({1, 0, 0, 1, 0, 0}).Get()),
              S_OK);
    const auto frames = Matrices();
    ExpectMatrices(frames, kMotionBent, "bent");
    for (const auto& row : frames)
        for (const Matrix6& m : row) EXPECT_GT(std::abs(m[0] * m[3] - m[1] * m[2]), 0.5);
}

TEST_F(MotionTest, LengthZeroOnlyExtendsTheLayers) {
    ComPtr<ITSL_Timeline> timeline = MakeTimeline(1);
    ASSERT_EQ(NewEffect("OvalPath")->Generate(timeline.Get(), 3, 0, EffectParameters(OvalOfEffect().Get()).Get(),
                                              ClipParameters().Get()),
              S_OK);
    EXPECT_EQ(Matrices(), (std::vector<std::vector<Matrix6>>(3, kPlaced)));
}

TEST_F(MotionTest, RefusedPathsAndParametersLeaveTheTimelineAsItWas) {
    const auto generate = [&](ITSL_Parameters* effect, ITSL_Parameters* clip) {
        ComPtr<ITSL_Timeline> timeline = MakeTimeline(1);
        const HRESULT hr = NewEffect("AniPath")->Generate(timeline.Get(), 0, 5, effect, clip);
        EXPECT_EQ(Matrices(), (std::vector<std::vector<Matrix6>>{kPlaced}));
        return hr;
    };
    // Paths without one complete segment.
    const std::vector<std::vector<PathPoint>> incomplete = {{}, {{10, 10}}, {{10, 10}, {20, 20}}};
    for (const auto& points : incomplete)
        EXPECT_EQ(generate(EffectParameters(NewPath(points).Get()).Get(), ClipParameters().Get()), E_INVALIDARG)
            << points.size() << " points";
    // Points that are not numbers.
    EXPECT_EQ(generate(EffectParameters(NewPath({{0, 0}, {NAN, 0}, {10, 10}}).Get()).Get(), ClipParameters().Get()),
              E_INVALIDARG);
    ComPtr<ITSL_Path> oval = OvalOfEffect();
    // No path, a path value that is not a path, no clip parameters, a clip
    // matrix that is not an object.
    EXPECT_TRUE(FAILED(generate(EffectParameters(nullptr).Get(), ClipParameters().Get())));
    auto notPath = EffectParameters(nullptr);
    SetObject(notPath.Get(), "Path", NewMatrix(kClip).Get());
    EXPECT_EQ(generate(notPath.Get(), ClipParameters().Get()), E_UNEXPECTED);
    EXPECT_EQ(generate(EffectParameters(oval.Get()).Get(), nullptr), E_UNEXPECTED);
    auto numberClip = Create<ITSL_Parameters>(CLSID_TSL_Parameters);
    SetInt(numberClip.Get(), "MovieClip.Matrix", 1);
    EXPECT_EQ(generate(EffectParameters(oval.Get()).Get(), numberClip.Get()), E_UNEXPECTED);
    EXPECT_EQ(generate(nullptr, ClipParameters().Get()), E_UNEXPECTED);
    // A clip matrix value that is an object of another kind: a new matrix.
    auto otherClip = Create<ITSL_Parameters>(CLSID_TSL_Parameters);
    SetObject(otherClip.Get(), "MovieClip.Matrix", oval.Get());
    ComPtr<ITSL_Timeline> timeline = MakeTimeline(1);
    EXPECT_EQ(NewEffect("OvalPath")->Generate(timeline.Get(), 0, 2, EffectParameters(oval.Get()).Get(),
                                              otherClip.Get()),
              S_OK);
    EXPECT_EQ(NewEffect("OvalPath")->Generate(nullptr, 0, 2, EffectParameters(oval.Get()).Get(),
                                              ClipParameters().Get()),
              E_INVALIDARG);
}

}  // namespace
