/*
 * Checks how a motion tween fills the states between two key frames: easing, position, pivot,
 * rotation, colour and guide paths. The Tween struct places one element in two neighbouring key
 * frames. A test then adjusts the first key frame or the layer, calls CreateMotionTween and reads
 * single states through MatrixAt. Settings and guide paths must be in place before that call,
 * because it computes the states from them. EaseValues, FindGuidePath and DistributeAlongPath are
 * also tested directly.
 */
#include "Tessel/model/elements/motion_tween.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/timeline.h"

namespace {

TEST(EaseValues, QuadraticEasingTables) {
    // The output holds n values from a up to but not including b, since b belongs to the next key
    // frame. With t = i / n the table follows a + (b - a) * (t + ease / 100 * t * (1 - t)). For
    // ease 100 and t = 0.25 that is 100 * (0.25 + 0.1875) = 43.75. A count of 0 gives an empty
    // result.
    struct Case {
        float a, b;
        int n, ease;
        std::vector<float> expected;
    } cases[] = {
        {0, 100, 4, 0, {0, 25, 50, 75}},
        {0, 100, 4, 100, {0, 43.75f, 75, 93.75f}},
        {0, 100, 4, -100, {0, 6.25f, 25, 56.25f}},
        {10, 10, 3, 50, {10, 10, 10}},
        {5, -5, 1, 0, {5}},
        {0, 1, 0, 0, {}},
        {0, 0, 2, 2147483647, {0, 0}},  // a damaged ease must not overflow
    };
    for (const Case& c : cases) {
        std::vector<float> out;
        EaseValues(c.a, c.b, c.n, c.ease, out);
        ASSERT_EQ(out.size(), c.expected.size());
        for (std::size_t i = 0; i < out.size(); ++i) EXPECT_FLOAT_EQ(out[i], c.expected[i]) << c.ease << " at " << i;
    }
}

// Two key frames of one layer placing the same element: (0, n) and (n, 1).
struct Tween {
    // The first key frame covers frames 0 to n - 1 and the second starts at n with length 1. The
    // layer takes ownership of both; first, next and placement are plain pointers into it and live
    // only as long as this struct.
    explicit Tween(int n, const CMatrix& from, const CMatrix& to, const CCxform& fromColor = CCxform(),
                   const CCxform& toColor = CCxform()) {
        first = layer.InsertKeyFrame(std::make_unique<CKeyFrame>(0, static_cast<std::uint16_t>(n)), 0, false);
        placement = first->AddPlacement(&element, from, fromColor, 0, nullptr);
        next = layer.InsertKeyFrame(std::make_unique<CKeyFrame>(static_cast<std::uint16_t>(n), 1), n, false);
        next->AddPlacement(&element, to, toColor, 0, nullptr);
        // Without a mode the tween keeps the first key frame's angle, so tests about turning have
        // to choose one themselves.
        first->rotationMode = CKeyFrame::kNoRotation;
    }
    const CMatrix& MatrixAt(int i) const { return placement->GetFrame(i)->matrix; }

    // Declared before the layer and so destroyed after it, because the placements in the layer
    // refer to this element.
    CMovieClipElement element;
    CLayer layer{"Layer 1", 0};
    CKeyFrame* first = nullptr;
    CKeyFrame* next = nullptr;
    CPlacement* placement = nullptr;
};

// Puts the cosine into both scales and the sine, with opposite signs, into the skews. The angle
// can be read back as atan2(rotateSkew0, scaleX).
CMatrix Rotation(float degrees) {
    const float r = degrees * 3.14159274f / 180.0f;
    return CMatrix(std::cos(r), std::cos(r), std::sin(r), -std::sin(r), 0, 0);
}

TEST(MotionTween, PositionsMoveLinearlyAndSmallMovesStay) {
    Tween straight(4, CMatrix(), CMatrix(1, 1, 0, 0, 100, -40));
    straight.first->CreateMotionTween();
    EXPECT_EQ(straight.first->flags & CKeyFrame::kMotionTween, CKeyFrame::kMotionTween);
    EXPECT_EQ(straight.first->flags & CKeyFrame::kStatic, 0u);
    EXPECT_TRUE(straight.placement->IsPerFrame());
    // State i lies at i / 4 of the way: 100 * 1 / 4 = 25, -40 * 2 / 4 = -20 and 100 * 3 / 4 = 75.
    EXPECT_EQ(straight.MatrixAt(1).translateX, 25);
    EXPECT_EQ(straight.MatrixAt(2).translateY, -20);
    EXPECT_EQ(straight.MatrixAt(3).translateX, 75);

    // A move of 15 by 10 counts as no move, so the states stay at 0 where linear steps would give
    // about 7 at the middle.
    Tween small(4, CMatrix(), CMatrix(1, 1, 0, 0, 15, 10));
    small.first->CreateMotionTween();
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(small.MatrixAt(i).translateX, 0) << i;
        EXPECT_EQ(small.MatrixAt(i).translateY, 0) << i;
    }
}

TEST(MotionTween, PivotLandsOnTheTweenedPosition) {
    // Scale 2 around the pivot (10, 10): the pivot sits at (20, 20) in both
    // key frames, so it stays there while the scale grows.
    Tween pivot(2, CMatrix(1, 1, 0, 0, 10, 10), CMatrix(3, 3, 0, 0, -10, -10));
    // Both placements need the pivot, because each end's position is worked out from its own
    // matrix and point: 10 * 1 + 10 = 20 and 10 * 3 - 10 = 20.
    pivot.placement->pointX = 10;
    pivot.placement->pointY = 10;
    pivot.next->placements[0]->pointX = 10;
    pivot.next->placements[0]->pointY = 10;
    pivot.first->CreateMotionTween();
    const CMatrix& m = pivot.MatrixAt(1);
    // Halfway the scale is 2, so the translation must be 20 - 2 * 10 = 0 to hold the pivot at 20.
    // Tweening the translation on its own gives the same here, (10 - 10) / 2.
    EXPECT_FLOAT_EQ(m.scaleX, 2.0f);
    EXPECT_EQ(m.translateX, 0);
    EXPECT_EQ(m.translateY, 0);
}

TEST(MotionTween, RotationModes) {
    {
        Tween extraTurn(4, Rotation(0), Rotation(90));
        extraTurn.first->rotationMode = CKeyFrame::kClockwise;
        extraTurn.first->rotationCount = 1;
        extraTurn.first->CreateMotionTween();
        // The 90 degrees between the key frames plus one full turn make 450, so state 1 of 4
        // stands at 112.5 degrees.
        const float angle = (3.14159274f / 2 + 2 * 3.14159274f) / 4;  // a quarter of the way
        EXPECT_NEAR(extraTurn.MatrixAt(1).scaleX, std::cos(angle), 1e-5);
        EXPECT_NEAR(extraTurn.MatrixAt(1).rotateSkew0, std::sin(angle), 1e-5);
    }
    {
        // Plain subtraction would give -340 degrees and pass through 0 at the middle. Automatic
        // mode has to take the 20 degrees across 180 instead.
        Tween shortest(2, Rotation(170), Rotation(-170));
        shortest.first->rotationMode = CKeyFrame::kAutoRotation;
        shortest.first->CreateMotionTween();
        EXPECT_NEAR(shortest.MatrixAt(1).scaleX, -1.0f, 1e-5) << "halfway through 20 degrees is 180";
        EXPECT_NEAR(shortest.MatrixAt(1).rotateSkew0, 0.0f, 1e-5);
    }
    {
        Tween none(2, Rotation(170), Rotation(-170));
        none.first->CreateMotionTween();
        EXPECT_NEAR(none.MatrixAt(1).scaleX, std::cos(170 * 3.14159274f / 180), 1e-5) << "mode 0 keeps the angle";
    }
}

TEST(MotionTween, DifferentElementsCannotBeTweened) {
    Tween tween(3, CMatrix(), CMatrix(1, 1, 0, 0, 500, 0));
    CMovieClipElement other;
    // A tween needs the same element at both ends. The tween flag is still set when that fails, so
    // code must look at kCanTweenFlag, not kMotionTween, to learn whether states were made.
    tween.next->placements[0]->SetElement(&other);
    EXPECT_FALSE(tween.first->CanTween());
    tween.first->CreateMotionTween();
    EXPECT_EQ(tween.first->flags & CKeyFrame::kMotionTween, CKeyFrame::kMotionTween);
    EXPECT_EQ(tween.first->flags & CKeyFrame::kCanTweenFlag, 0u);
    EXPECT_FALSE(tween.placement->IsPerFrame()) << "the states stay as they were";
    EXPECT_EQ(tween.MatrixAt(2).translateX, 0);

    // A key frame outside a layer has no following one to tween to, and CanTween must cope with
    // that.
    CKeyFrame alone(0, 3);
    EXPECT_FALSE(alone.CanTween());
}

TEST(MotionTween, ColourOffsetsRoundHalfUp) {
    CCxform to;
    to.redAdd = 10;
    to.alphaMul = 0.0f;
    Tween tween(4, CMatrix(), CMatrix(), CCxform(), to);
    tween.first->CreateMotionTween();
    // The exact values are 0, 2.5, 5 and 7.5. Cutting off the fraction would give 2 and 7 instead
    // of 3 and 8.
    const int expected[] = {0, 3, 5, 8};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(tween.placement->GetFrame(i)->cxform.redAdd, expected[i]) << i;
    EXPECT_FLOAT_EQ(tween.placement->GetFrame(2)->cxform.alphaMul, 0.5f);

    Tween untinted(4, CMatrix(), CMatrix(), CCxform(), to);
    untinted.first->tweenColor = 0;
    untinted.first->CreateMotionTween();
    EXPECT_EQ(untinted.placement->GetFrame(3)->cxform.redAdd, 0) << "without colour tweening every state keeps the first";
}

TEST(MotionTween, LengthChangeTweensAgain) {
    Tween tween(4, CMatrix(), CMatrix(1, 1, 0, 0, 100, 0));
    tween.first->CreateMotionTween();
    // Shortening the key frame pulls the next one from 4 to 2 and recomputes the states without
    // another CreateMotionTween call. State 1 is now halfway, at 50 instead of 25.
    tween.first->SetLength(2);
    EXPECT_EQ(tween.next->start, 2);
    ASSERT_EQ(tween.placement->GetFrameCount(), 2);
    EXPECT_EQ(tween.MatrixAt(1).translateX, 50);
}

// A guide path: one curve from (0, 0) through the control (100, 200) to
// (200, 0).
std::unique_ptr<CPointList> Arc() {
    auto path = std::make_unique<CPointList>();
    // Order matters: a control bends the curve between the anchors on either side of it. The curve
    // does not reach the control; its middle is 0.25 * 0 + 0.5 * 200 + 0.25 * 0 = 100 high, at x =
    // 100.
    const int points[][3] = {{CPointList::kAnchor, 0, 0}, {CPointList::kControl, 100, 200}, {CPointList::kAnchor, 200, 0}};
    for (const auto& p : points) {
        auto* node = new CPointList::Node;
        node->kind = p[0];
        node->x = p[1];
        node->y = p[2];
        path->InsertAfter(node, path->Last());
    }
    return path;
}

TEST(MotionTween, GuidePathBendsTheMotion) {
    Tween guided(2, CMatrix(), CMatrix(1, 1, 0, 0, 200, 0));
    guided.layer.guidePaths.push_back(Arc());
    guided.first->CreateMotionTween();
    EXPECT_NEAR(guided.MatrixAt(1).translateX, 100, 2);
    EXPECT_NEAR(guided.MatrixAt(1).translateY, 100, 2) << "halfway along the arc is its apex";

    Tween straight(2, CMatrix(), CMatrix(1, 1, 0, 0, 200, 0));
    straight.layer.guidePaths.push_back(Arc());
    straight.first->followGuidePath = false;
    straight.first->CreateMotionTween();
    EXPECT_EQ(straight.MatrixAt(1).translateY, 0);

    Tween backwards(2, CMatrix(1, 1, 0, 0, 200, 0), CMatrix());
    backwards.layer.guidePaths.push_back(Arc());
    backwards.first->CreateMotionTween();
    EXPECT_NEAR(backwards.MatrixAt(1).translateY, 100, 2) << "the path is followed from its far end too";

    // Both ends lie 500 away from the path's own ends, so the motion falls back to a straight
    // line.
    Tween far(2, CMatrix(1, 1, 0, 0, 0, 500), CMatrix(1, 1, 0, 0, 200, 500));
    far.layer.guidePaths.push_back(Arc());
    far.first->CreateMotionTween();
    EXPECT_EQ(far.MatrixAt(1).translateY, 500) << "a path farther than 20 twips is not used";
}

TEST(MotionTween, GuidePathSplitsACurveForAnEndInside) {
    CLayer layer("Layer 1", 0);
    layer.guidePaths.push_back(Arc());
    GuidePathMatch match;
    // The start (100, 100) is on the curve but is no node of it. The match gets a new anchor
    // there, in a path separate from the layer's, whose count stays at 3.
    ASSERT_TRUE(FindGuidePath(layer, 100, 100, 200, 0, match));
    EXPECT_EQ(match.from->kind, CPointList::kAnchor);
    EXPECT_EQ(match.from->x, 100);
    EXPECT_EQ(match.from->y, 100);
    EXPECT_FALSE(match.backwards);
    EXPECT_EQ(layer.guidePaths[0]->Count(), 3) << "the layer's own path is not changed";
    std::vector<float> x, y;
    DistributeAlongPath(match, 0, 3, x, y);
    EXPECT_FLOAT_EQ(x[0], 100);
    EXPECT_GT(x[2], x[1]);
    // The point (-3, 0) is close enough to be accepted, but its nearest path point is again (0,
    // 0), which leaves no stretch to follow.
    EXPECT_FALSE(FindGuidePath(layer, 0, 0, -3, 0, match)) << "both ends at the same path point";
}

TEST(MotionTween, OrientToPathTurnsWithTheArc) {
    auto angleAt = [](bool orient, int i) {
        // Both key frames have an angle of 0, so a turn seen in between can only come from the
        // path.
        Tween tween(4, CMatrix(), CMatrix(1, 1, 0, 0, 200, 0));
        tween.layer.guidePaths.push_back(Arc());
        tween.first->orientToPath = orient;
        tween.first->CreateMotionTween();
        const CMatrix& m = tween.MatrixAt(i);
        return std::atan2(m.rotateSkew0, m.scaleX);
    };
    EXPECT_NEAR(angleAt(false, 2), 0.0, 1e-6);
    EXPECT_LT(angleAt(true, 2), -0.5) << "past the apex the path heads down and back";
    EXPECT_NEAR(angleAt(true, 3), 0.0, 1e-6) << "the last frame takes the next key frame's angle";
}

TEST(MotionTween, DistanceTargetsBeyondThePathStopAtItsEnd) {
    CLayer layer("Layer 1", 0);
    layer.guidePaths.push_back(Arc());
    GuidePathMatch match;
    ASSERT_TRUE(FindGuidePath(layer, 0, 0, 200, 0, match));
    std::vector<float> x, y;
    // By the curve of the EaseValues table, ease 400 at i = 2 of 5 asks for 0.4 + 4 * 0.24 = 1.36
    // of the length. Such a target must stop at the path's end, not run past its last node.
    DistributeAlongPath(match, 400, 5, x, y);  // an ease far outside -100..100
    ASSERT_EQ(x.size(), 5u);
    for (std::size_t i = 0; i < x.size(); ++i) {
        EXPECT_GE(x[i], 0.0f) << i;
        EXPECT_LE(x[i], 200.0f) << i;
    }
}

}  // namespace
